// The strip under the title bar when unpaid charges near suspension, or the account is suspended or
// sent to collections.
import { Ban, TriangleExclamationPoint } from 'lucide-react';
import { useNavigate } from 'react-router';
import { useCurrencyFormatter } from '../foundation/currency';
import { useTranslation } from '../foundation/i18n';
import { useAccountStatus } from './accountStatus';
import { useBillingSettings } from './billingSettings';
import { chooseAccountWarning, fillWarningBody } from './warnings';

export function AccountStatusBanner() {
  const { t } = useTranslation();
  const { formatCostPrecise } = useCurrencyFormatter();
  const navigate = useNavigate();
  const status = useAccountStatus();
  const limits = useBillingSettings();
  const warning = chooseAccountWarning(status, limits);
  if (!warning) return null;
  const warn = warning.severity === 'warn';
  const colour = warn
    ? 'border-corvina-warning/40 bg-corvina-warning/10 text-corvina-warning'
    : 'border-corvina-danger/40 bg-corvina-danger/10 text-corvina-danger';
  return (
    <div
      role="alert"
      data-severity={warning.severity}
      className={`flex items-center gap-3 border-b px-4 py-2 ${colour}`}
    >
      {warn ? <TriangleExclamationPoint size={18} /> : <Ban size={18} />}
      <div className="flex-1 text-sm">
        <div className="font-bold">{t(warning.titleKey)}</div>
        <div>{fillWarningBody(t(warning.bodyKey), warning, formatCostPrecise)}</div>
      </div>
      <button
        type="button"
        className="rounded-md border border-current px-2 py-1 text-xs font-medium"
        onClick={() => navigate('/credit-balance')}
      >
        {t('billing.suspension.payNow')}
      </button>
    </div>
  );
}
