import { AlertTriangle, Zap } from 'lucide-react';
import { useCurrencyFormatter } from '../../foundation/currency';
import { useTranslation } from '../../foundation/i18n';
import { useChatStore, type ChatMessageFigures } from '../../foundation/chatStore';
import { useSettingsStore } from '../../foundation/settingsStore';
import { palette } from '../../foundation/palette';

export interface ConversationSavings {
  tokensSaved: number;
  grossSavings: number;
  customerSavings: number;
  customerCharge: number;
  listPrice: number;
  // List price (else charge plus savings) divided by the charge; null when it cannot be computed.
  multiplier: number | null;
}

const n = (value: number | undefined) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

export function sumConversationSavings(messages: readonly ChatMessageFigures[]): ConversationSavings {
  let tokensSaved = 0;
  let grossSavings = 0;
  let customerSavings = 0;
  let customerCharge = 0;
  let listPrice = 0;
  for (const m of messages) {
    if (n(m.tokensSaved) > 0) tokensSaved += n(m.tokensSaved);
    else if (m.originalTokens && m.compressedTokens && m.originalTokens > m.compressedTokens) {
      tokensSaved += m.originalTokens - m.compressedTokens;
    }
    grossSavings += n(m.grossSavings);
    customerSavings += n(m.customerSavings);
    customerCharge += n(m.customerCharge);
    listPrice += n(m.listpriceUsd);
  }
  let multiplier: number | null = null;
  if (customerCharge > 0) {
    const base = listPrice > 0 ? listPrice : customerCharge + customerSavings;
    if (base > customerCharge) multiplier = base / customerCharge;
  }
  return { tokensSaved, grossSavings, customerSavings, customerCharge, listPrice, multiplier };
}

export function PriceMultiplierBar() {
  const { t, language } = useTranslation();
  const { formatCostPrecise } = useCurrencyFormatter();
  const apiMode = useSettingsStore((s) => s.apiMode);
  const useProxy = useSettingsStore((s) => s.useProxy);
  const setApiMode = useSettingsStore((s) => s.setApiMode);
  const messages = useChatStore((s) => s.messages);
  const activeConversationId = useChatStore((s) => s.activeConversationId);

  if (apiMode !== 'corvina-credits' && !useProxy) {
    return (
      <div className={`flex items-center gap-1.5 text-xs ${palette.warning}`} data-testid="price-multiplier-bar">
        <AlertTriangle className="h-3.5 w-3.5" aria-hidden />
        <span>{t('chat.proxyDisabled')}</span>
        <button type="button" className="underline hover:no-underline" onClick={() => setApiMode('corvina-credits')}>
          {t('chat.enableProxy')}
        </button>
      </div>
    );
  }

  const shown = activeConversationId ? messages.filter((m) => m.convId === activeConversationId) : messages;
  const sums = sumConversationSavings(shown);
  const money = sums.customerSavings > 0 ? sums.customerSavings : sums.grossSavings;
  const grouping = language === 'nb' ? 'nb-NO' : 'en-US';
  return (
    <div className="flex items-center gap-1.5 text-xs" data-testid="price-multiplier-bar">
      <Zap className={`h-3.5 w-3.5 ${palette.accent}`} aria-hidden />
      <span className={palette.success}>+{sums.tokensSaved.toLocaleString(grouping)}</span>
      <span className={palette.muted}>{t('chat.savingsInConv')}</span>
      <span className={palette.muted}>|</span>
      <span className={palette.success}>{formatCostPrecise(money)}</span>
      <span className={palette.muted}>{t('chat.costInConv')}</span>
      {sums.multiplier !== null && (
        <>
          <span className={palette.muted}>|</span>
          <span className={palette.muted}>{t('chat.multiplierLabel')}</span>
          <span className={`font-semibold ${palette.accent}`} title={t('chat.multiplierTooltip')}>
            {sums.multiplier.toFixed(2)}×
          </span>
          <span className={palette.muted}>{t('chat.multiplierLonger')}</span>
        </>
      )}
    </div>
  );
}
