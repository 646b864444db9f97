import { AlertTriangle, CheckCircle2, CircleDashed, XCircle } from 'lucide-react';
import { useTranslation } from '../../foundation/i18n';
import type { RemoteProviderKey } from '../../account';
import type { ProviderType } from '../providersApi';
import { palette } from '../../foundation/palette';

// Prices of the provider screens: always USD with six decimals, whatever the display currency.
export function formatUsdPrice(value: number): string {
  return `${value.toFixed(6)} USD`;
}

const pill = 'inline-flex items-center rounded-full px-2 py-0.5 text-xs';

export function ProviderTypeBadge({ type }: { type?: ProviderType | null }) {
  const { t } = useTranslation();
  if (!type) return <span className={palette.muted}>—</span>;
  if (type === 'llm')
    return <span className={`${pill} ${palette.muted} ${palette.neutralTint}`}>{t('providers.typeLlm')}</span>;
  if (type === 'aggregator') {
    return <span className={`${pill} text-corvina-accent bg-corvina-accent/10`}>{t('providers.typeAggregator')}</span>;
  }
  return <span className={`${pill} text-corvina-warning bg-corvina-warning/10`}>{t('providers.typeProxy')}</span>;
}

export function KeyStatusBadge({ keyRecord }: { keyRecord?: RemoteProviderKey | null }) {
  const { t } = useTranslation();
  if (!keyRecord) return <span className={palette.muted}>—</span>;
  if (!keyRecord.active)
    return <span className={`${pill} ${palette.neutralTint}`}>{t('providers.statusInactive')}</span>;
  switch (keyRecord.lastTestStatus) {
    case 'ok':
      return <span className={`${pill} ${palette.success} bg-corvina-success/10`}>{t('providers.statusOk')}</span>;
    case 'invalid':
      return <span className={`${pill} ${palette.danger} bg-corvina-danger/10`}>{t('providers.statusInvalid')}</span>;
    case 'rate_limit':
      return (
        <span className={`${pill} ${palette.warning} bg-corvina-warning/10`}>{t('providers.statusRateLimit')}</span>
      );
    case 'network_error':
      return <span className={`${pill} ${palette.warning} bg-corvina-warning/10`}>{t('providers.statusNetwork')}</span>;
    default:
      return <span className={`${pill} ${palette.muted} ${palette.neutralTint}`}>{t('providers.statusUntested')}</span>;
  }
}

export function KeyStatusLine({ keyRecord }: { keyRecord: RemoteProviderKey }) {
  const { t } = useTranslation();
  const line = 'inline-flex items-center gap-1.5 text-sm';
  if (!keyRecord.active) return <span className={`text-sm ${palette.muted}`}>{t('providers.statusInactive')}</span>;
  switch (keyRecord.lastTestStatus) {
    case 'ok':
      return (
        <span className={`${line} ${palette.success}`}>
          <CheckCircle2 className="h-4 w-4" aria-hidden />
          {t('providers.statusOk')}
        </span>
      );
    case 'invalid':
      return (
        <span className={`${line} ${palette.danger}`}>
          <XCircle className="h-4 w-4" aria-hidden />
          {t('providers.statusInvalid')}
        </span>
      );
    case 'rate_limit':
    case 'network_error':
      return (
        <span className={`${line} ${palette.warning}`}>
          <AlertTriangle className="h-4 w-4" aria-hidden />
          {t(keyRecord.lastTestStatus === 'rate_limit' ? 'providers.statusRateLimit' : 'providers.statusNetwork')}
        </span>
      );
    default:
      return (
        <span className={`${line} ${palette.muted}`}>
          <CircleDashed className="h-4 w-4" aria-hidden />
          {t('providers.statusUntested')}
        </span>
      );
  }
}

export function Spinner() {
  return (
    <div className="flex justify-center p-10" role="status" aria-busy="true">
      <span className="h-6 w-6 animate-spin rounded-full border-2 border-current border-t-transparent" />
    </div>
  );
}
