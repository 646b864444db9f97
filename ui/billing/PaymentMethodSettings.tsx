// The payment method page, the default tab of the settings page: the customer type and its switch,
// the enterprise discount, the savings split, the signup bonuses, the worked example and top-up.
import {
  ArrowRight,
  Check,
  CircleCheck,
  KeyRound,
  LoaderCircle,
  RefreshCw,
  TriangleExclamationPoint,
  Wallet,
} from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { useTranslation } from '../foundation/i18n';
import { fetchRemoteProviderKeys } from '../account';
import { RoutingModeSettings } from '../models/views/RoutingModeSettings';
import { useSettingsStore } from '../foundation/settingsStore';
import { openTamrikUserLink, TAMRIK_PATHS } from '../foundation/urls';
import { AutoTopupSettings } from './AutoTopupSettings';
import { BillingFormulaCard } from './BillingFormulaCard';
import { getBillingSettings, type BillingSettings, type CustomerType } from './billingSettings';
import { BonusGrantCards } from './BonusGrantCards';
import { setCustomerType } from './customerType';

// A percentage with at most four decimals and no trailing zeros (12.5, 10, 12.3457).
export function formatDiscountPct(pct: number): string {
  return String(Number(pct.toFixed(4)));
}

async function hasActiveProviderKey(): Promise<boolean> {
  try {
    const keys = await fetchRemoteProviderKeys();
    return (keys ?? []).some((key) => key.active);
  } catch {
    return false;
  }
}

export function PaymentMethodSettings() {
  const { t, language } = useTranslation();
  const navigate = useNavigate();
  const balance = useSettingsStore((s) => s.creditBalance);
  const discountPct = useSettingsStore((s) => s.enterpriseDiscountPct);
  const discountReason = useSettingsStore((s) => s.enterpriseDiscountReason);
  const discountSetAt = useSettingsStore((s) => s.enterpriseDiscountSetAt);

  const [record, setRecord] = useState<BillingSettings | null>(null);
  const [unavailable, setUnavailable] = useState(false);
  const [loading, setLoading] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  const [saved, setSaved] = useState(false);
  const [switchedTo, setSwitchedTo] = useState<CustomerType | null>(null);
  const [activeKey, setActiveKey] = useState(false);
  const mounted = useRef(true);
  const savingRef = useRef(false);

  const onSettings = useCallback((read: BillingSettings) => {
    if (!mounted.current) return;
    setRecord(read);
    setUnavailable(read.fetchedAt === 0);
  }, []);
  const onSettingsFailed = useCallback(() => {
    if (mounted.current) setUnavailable(true);
  }, []);
  const onSettingsDone = useCallback(() => {
    if (mounted.current) setLoading(false);
  }, []);
  const readSettings = useCallback(
    (force: boolean) =>
      Promise.resolve()
        .then(() => getBillingSettings(force))
        .then(onSettings, onSettingsFailed)
        .finally(onSettingsDone),
    [onSettings, onSettingsFailed, onSettingsDone],
  );

  useEffect(() => {
    mounted.current = true;
    void readSettings(false);
    return () => {
      mounted.current = false;
    };
  }, [readSettings]);

  const retry = () => {
    setLoading(true);
    void readSettings(true);
  };

  const customerType: CustomerType = record?.customerType ?? 'credit';
  // A switch acts only on settings really read from the service, never on the built-in defaults.
  const canSwitch = record !== null && record.fetchedAt !== 0 && !saving;

  const switchType = async () => {
    if (!canSwitch || savingRef.current) return;
    const target: CustomerType = customerType === 'api' ? 'credit' : 'api';
    savingRef.current = true;
    setError('');
    setSaving(true);
    setSwitchedTo(null);
    try {
      if (!(await setCustomerType(target))) {
        if (mounted.current) setError(t('billing.paymentMethodError'));
        return;
      }
      useSettingsStore.getState().setApiMode(target === 'api' ? 'own-key' : 'corvina-credits');
      if (!mounted.current) return;
      setSaved(true);
      setSwitchedTo(target);
      setLoading(true);
      await readSettings(true);
      if (target === 'api') {
        const active = await hasActiveProviderKey();
        if (mounted.current) setActiveKey(active);
      }
    } finally {
      savingRef.current = false;
      if (mounted.current) setSaving(false);
    }
  };

  const customerPct = record ? Math.round(record.savingsShareCustomer * 100) : 60;
  const tamrikPct = record ? Math.round(record.savingsShareTamrik * 100) : 40;
  const card = 'rounded-lg border border-corvina-light-border p-4 dark:border-corvina-dark-border';
  const muted = 'text-corvina-light-muted dark:text-corvina-dark-muted';
  const locale = language === 'nb' ? 'nb-NO' : 'en-US';

  return (
    <div className="flex flex-col gap-4">
      <header>
        <h2 className="text-lg font-semibold">{t('billing.title')}</h2>
        <p className={`text-sm ${muted}`}>{t('billing.intro')}</p>
      </header>

      <section className={card} data-testid="enterprise-discount">
        <h3 className="font-semibold">{t('billing.enterpriseDiscountTitle')}</h3>
        {discountPct !== null && discountPct > 0 ? (
          <div className="mt-1 text-sm">
            <p>
              {t('billing.enterpriseDiscountActive')}{' '}
              <span className="font-semibold text-corvina-success">−{formatDiscountPct(discountPct)}%</span>
            </p>
            {discountReason && (
              <p>
                {t('billing.enterpriseDiscountReason')}: {discountReason}
              </p>
            )}
            {discountSetAt && (
              <p>
                {t('billing.enterpriseDiscountSetAt')}: {new Date(discountSetAt).toLocaleDateString(locale)}
              </p>
            )}
            <p className={`mt-1 ${muted}`}>{t('billing.enterpriseDiscountContact')}</p>
          </div>
        ) : (
          <div className="mt-1 text-sm">
            <p>{t('billing.enterpriseDiscountNone')}</p>
            <p className={muted}>{t('billing.enterpriseDiscountAvailable')}</p>
          </div>
        )}
      </section>

      {unavailable && (
        <div
          role="alert"
          className="flex items-start gap-3 rounded-md border border-corvina-warning/40 bg-corvina-warning/10 p-3 text-sm text-corvina-warning"
        >
          <p className="flex-1">{t('billing.settingsUnavailable')}</p>
          <button
            type="button"
            disabled={loading}
            className="flex items-center gap-1 rounded-md border border-current px-2 py-1 text-xs disabled:opacity-50"
            onClick={retry}
          >
            <RefreshCw size={12} className={loading ? 'animate-spin' : ''} />
            {t('billing.retryFetch')}
          </button>
        </div>
      )}

      {switchedTo && (
        <SwitchResult
          type={switchedTo}
          balance={balance}
          activeKey={activeKey}
          onClose={() => setSwitchedTo(null)}
          onBuy={() => useSettingsStore.getState().setShowBuyCreditsModal(true, 'lowBalance')}
          onGo={(path) => navigate(path)}
        />
      )}

      <section className={card}>
        <div className="flex items-center justify-between text-sm">
          <span className={muted}>{t('billing.activeChoiceLabel')}</span>
          {saved && (
            <span className="flex items-center gap-1 text-corvina-success">
              <Check size={14} />
              {t('billing.paymentMethodSaved')}
            </span>
          )}
        </div>
        <div className="mt-2 flex items-center gap-3">
          {customerType === 'api' ? (
            <KeyRound size={32} className="text-corvina-accent" />
          ) : (
            <Wallet size={32} className="text-corvina-accent" />
          )}
          <div>
            <div data-testid="active-choice" className="text-lg font-semibold">
              {t(customerType === 'api' ? 'billing.activeChoiceApi' : 'billing.activeChoiceCredit')}
            </div>
            <div className={`text-sm ${muted}`}>
              {t(customerType === 'api' ? 'billing.apiCustomerHeader' : 'billing.creditCustomerHeader')}
            </div>
          </div>
        </div>
        <p className="mt-3 text-sm whitespace-pre-line">
          {t(customerType === 'api' ? 'billing.apiCustomerBody' : 'billing.creditCustomerBody')}
        </p>
        <button
          type="button"
          disabled={!canSwitch}
          className="mt-3 flex w-full items-center justify-center gap-2 rounded-md bg-corvina-accent px-3 py-2 text-sm font-medium text-white disabled:opacity-50"
          onClick={() => void switchType()}
        >
          {saving ? (
            <>
              <LoaderCircle size={14} className="animate-spin" />
              {t('billing.paymentMethodSaving')}
            </>
          ) : (
            <>
              {customerType === 'api' ? <Wallet size={14} /> : <KeyRound size={14} />}
              {t(customerType === 'api' ? 'billing.switchToCreditCta' : 'billing.switchToApiCta')}
              <ArrowRight size={14} />
            </>
          )}
        </button>
        {error && (
          <p role="alert" className="mt-2 text-sm text-corvina-danger">
            {error}
          </p>
        )}
      </section>

      {customerType === 'api' && <RoutingModeSettings />}

      <section className={card}>
        <h3 className="font-semibold">{t('billing.savingsSplit')}</h3>
        <div className="mt-2 flex h-6 w-full overflow-hidden rounded-md text-xs font-medium text-white">
          <div className="flex items-center justify-center bg-corvina-success" style={{ width: `${customerPct}%` }}>
            {customerPct}%
          </div>
          <div className="flex items-center justify-center bg-corvina-accent2" style={{ width: `${tamrikPct}%` }}>
            {tamrikPct}%
          </div>
        </div>
        <p data-testid="split-legend" className="mt-2 text-sm">
          {t('billing.yourShare')}: {customerPct}% · {t('billing.tamrikShare')}: {tamrikPct}%
        </p>
        <p className={`text-xs ${muted}`}>{t('billing.splitDesc')}</p>
      </section>

      <BonusGrantCards />
      <BillingFormulaCard />
      <AutoTopupSettings />

      <div className="flex flex-wrap gap-2">
        <button
          type="button"
          className="rounded-md border border-corvina-light-border px-3 py-1.5 text-sm dark:border-corvina-dark-border"
          onClick={() => void openTamrikUserLink(TAMRIK_PATHS.billing)}
        >
          {t('billing.buyCreditsLink')}
        </button>
        <button
          type="button"
          className="rounded-md border border-corvina-light-border px-3 py-1.5 text-sm dark:border-corvina-dark-border"
          onClick={() => navigate('/analytics')}
        >
          {t('billing.viewUsage')}
        </button>
      </div>
    </div>
  );
}

function SwitchResult(props: {
  type: CustomerType;
  balance: number;
  activeKey: boolean;
  onClose: () => void;
  onBuy: () => void;
  onGo: (path: string) => void;
}) {
  const { t } = useTranslation();
  const emptyCredit = props.type === 'credit' && props.balance <= 0;
  const box = emptyCredit
    ? 'border-corvina-danger/50 bg-corvina-danger/10'
    : 'border-corvina-success/50 bg-corvina-success/10';
  let title: string;
  let hint: string;
  if (emptyCredit) {
    title = t('billing.switchSuccessCreditEmpty');
    hint = t('billing.switchEmptyHint');
  } else if (props.type === 'api') {
    title = t('billing.switchSuccessApi');
    hint = t(props.activeKey ? 'billing.switchNextStepGenericHint' : 'billing.switchNextStepAddKeyHint');
  } else {
    title = t('billing.switchSuccessCredit');
    hint = t('billing.switchNextStepGenericHint');
  }
  return (
    <section data-testid="switch-result" className={`flex items-start gap-3 rounded-lg border p-4 ${box}`}>
      {emptyCredit ? (
        <TriangleExclamationPoint size={20} className="text-corvina-danger" />
      ) : (
        <CircleCheck size={20} className="text-corvina-success" />
      )}
      <div className="flex-1">
        <div className="font-semibold">{title}</div>
        <p className="text-sm">{hint}</p>
        <div className="mt-2 flex flex-wrap gap-2">
          {emptyCredit && (
            <button
              type="button"
              className="rounded-md bg-corvina-danger px-3 py-1.5 text-sm font-medium text-white"
              onClick={props.onBuy}
            >
              {t('billing.switchNextStepBuyCredits')}
            </button>
          )}
          {props.type === 'api' && !props.activeKey && (
            <button
              type="button"
              className="rounded-md bg-corvina-accent px-3 py-1.5 text-sm font-medium text-white"
              onClick={() => props.onGo('/my-api-keys')}
            >
              {t('billing.switchNextStepAddKey')}
            </button>
          )}
          {!emptyCredit && (
            <button
              type="button"
              className="rounded-md border border-corvina-light-border px-3 py-1.5 text-sm dark:border-corvina-dark-border"
              onClick={() => props.onGo('/chat')}
            >
              {t('billing.switchNextStepGoChat')}
            </button>
          )}
        </div>
      </div>
      <button type="button" className="text-xs" onClick={props.onClose}>
        {t('common.close')}
      </button>
    </section>
  );
}
