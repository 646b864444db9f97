import { Wallet } from 'lucide-react';
import { useNavigate } from 'react-router';
import { useCurrencyFormatter } from '../foundation/currency';
import { useTranslation } from '../foundation/i18n/index';
import { useBillingSettings } from '.';
import { useSettingsStore } from '../foundation/settingsStore';
import { palette } from '../foundation/palette';

export type BalanceLevel = 'critical' | 'warning' | 'fine';

// The band of the judged amount: critical below the critical threshold, warning below the warning one.
export function balanceLevel(amount: number, criticalUsd: number | null, warnUsd: number | null): BalanceLevel {
  if (criticalUsd !== null && amount >= 0 && amount < criticalUsd) return 'critical';
  if (criticalUsd !== null && warnUsd !== null && amount >= criticalUsd && amount < warnUsd) return 'warning';
  return 'fine';
}

const LEVEL_COLOUR: Record<BalanceLevel, string> = {
  critical: palette.danger,
  warning: palette.warning,
  fine: palette.success,
};

export function BalanceChip() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { formatCostPrecise } = useCurrencyFormatter();
  const { lowBalanceCriticalUsd, lowBalanceWarnUsd } = useBillingSettings();
  const connected = useSettingsStore((s) => s.isConnectedToTamrik);
  const creditBalance = useSettingsStore((s) => s.creditBalance);
  const totalAvailableUsd = useSettingsStore((s) => s.totalAvailableUsd);
  if (!connected) return null;
  const judged = totalAvailableUsd > 0 ? totalAvailableUsd : creditBalance;
  const colour = LEVEL_COLOUR[balanceLevel(judged, lowBalanceCriticalUsd, lowBalanceWarnUsd)];
  return (
    <button
      type="button"
      title={t('titleBar.balanceTooltip')}
      onClick={() => navigate('/credit-balance')}
      className="inline-flex items-center gap-1.5 rounded-md px-2 py-1 text-xs hover:bg-black/5 dark:hover:bg-white/10"
      data-testid="balance-chip"
    >
      <Wallet className={`h-3.5 w-3.5 ${colour}`} aria-hidden />
      <span className={palette.muted}>{t('titleBar.balanceLabel')}:</span>
      <span className={`font-mono font-bold ${colour}`}>{formatCostPrecise(creditBalance)}</span>
    </button>
  );
}
