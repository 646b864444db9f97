// The automatic top-up card of the credit balance and payment method pages.
import { LoaderCircle, Repeat } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useCurrencyFormatter } from '../foundation/currency';
import { useTranslation } from '../foundation/i18n';
import { useBillingSettings } from './billingSettings';
import { autoTopupErrorKey, fetchAutoTopup, saveAutoTopupEnabled, type AutoTopupState } from './autoTopup';

export function AutoTopupSettings() {
  const { t } = useTranslation();
  const { formatCostPrecise } = useCurrencyFormatter();
  const billing = useBillingSettings();
  const [state, setState] = useState<AutoTopupState | null>(null);
  const [hidden, setHidden] = useState(false);
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);
  const [error, setError] = useState('');

  useEffect(() => {
    let mounted = true;
    fetchAutoTopup().then(
      (read) => {
        if (!mounted) return;
        if (read) setState(read);
        else setHidden(true);
      },
      () => mounted && setHidden(true),
    );
    return () => {
      mounted = false;
    };
  }, []);

  if (hidden) return null;

  let trigger = billing.autotopupTriggerUsd;
  if (state && state.triggerUsd > 0) trigger = state.triggerUsd;
  else if (state) {
    console.warn(
      `[AutoTopupSettings] Quarn returned non-positive triggerUsd=${state.triggerUsd}; using billing-settings default ${billing.autotopupTriggerUsd}`,
    );
  }
  const amount = billing.autotopupAmountUsd;

  const toggle = async () => {
    if (!state || saving) return;
    const next = !state.enabled;
    setSaving(true);
    setSaved(false);
    setError('');
    const result = await saveAutoTopupEnabled(next);
    setSaving(false);
    if (result.ok) {
      setState({ ...state, enabled: next });
      setSaved(true);
      return;
    }
    const key = autoTopupErrorKey(result);
    setError(
      key === null
        ? (result.message ?? '')
        : key === 'billing.autoTopup.error'
          ? `${t(key)} (HTTP ${result.status})`
          : t(key),
    );
  };

  return (
    <section className="rounded-lg border border-corvina-light-border p-4 dark:border-corvina-dark-border">
      <div className="flex items-start justify-between gap-4">
        <div>
          <h3 className="flex items-center gap-2 font-semibold">
            <Repeat size={16} className="text-corvina-accent" />
            {t('billing.autoTopup.title')}
          </h3>
          <p className="mt-1 text-sm text-corvina-light-muted dark:text-corvina-dark-muted">
            {t('billing.autoTopup.desc')
              .replace('${trigger}', formatCostPrecise(trigger))
              .replace('${amount}', formatCostPrecise(amount))}
          </p>
          <p className="mt-2 text-xs">
            {t('billing.autoTopup.triggerLabel')}: <span className="font-mono">{formatCostPrecise(trigger)}</span>
          </p>
          <p className="text-xs">
            {t('billing.autoTopup.amountLabel')}: <span className="font-mono">{formatCostPrecise(amount)}</span>
          </p>
        </div>
        <button
          type="button"
          disabled={saving || state === null}
          className="flex shrink-0 items-center gap-2 rounded-md border border-corvina-accent px-3 py-1.5 text-sm text-corvina-accent disabled:opacity-50"
          onClick={() => void toggle()}
        >
          {saving && <LoaderCircle size={14} className="animate-spin" />}
          {state?.enabled ? t('billing.autoTopup.toggleOff') : t('billing.autoTopup.toggleOn')}
        </button>
      </div>
      {saved && <p className="mt-2 text-xs text-corvina-success">{t('billing.autoTopup.saved')}</p>}
      {error && (
        <p role="alert" className="mt-2 text-xs break-words text-corvina-danger">
          {error}
        </p>
      )}
    </section>
  );
}
