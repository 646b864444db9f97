// The buy-credits dialog: mounted once by the frame, shown while the settings store's flag is set.
// The payment page opens in the system browser; the dialog only asks for the checkout session.
import { CircleExclamationPoint, LoaderCircle, Wallet } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from '../foundation/i18n';
import { useSettingsStore } from '../foundation/settingsStore';
import { openExternalLink, openTamrikUserLink, TAMRIK_PATHS } from '../foundation/urls';
import { DialogFrame } from './DialogFrame';
import { balanceBand, BALANCE_BAND_TEXT, useBillingSettings } from './billingSettings';
import {
  checkAmount,
  createCheckoutSession,
  CREDIT_AMOUNT_PRESETS,
  formatUsdExact,
  MAX_CREDIT_PURCHASE_USD,
} from './purchase';

type Step = 'picker' | 'processing' | 'error';

export function BuyCreditsModal() {
  const { t } = useTranslation();
  const show = useSettingsStore((s) => s.showBuyCreditsModal);
  const reason = useSettingsStore((s) => s.buyCreditsReason);
  const balance = useSettingsStore((s) => s.creditBalance);
  const firstPurchaseAt = useSettingsStore((s) => s.firstPurchaseAt);
  const billing = useBillingSettings();
  const [step, setStep] = useState<Step>('picker');
  const [preset, setPreset] = useState<number>(10);
  const [customText, setCustomText] = useState('');
  const [error, setError] = useState('');
  // Counts the closings: a checkout asked for before the latest one was abandoned with its dialog.
  const closings = useRef(0);

  const close = () => {
    closings.current += 1;
    useSettingsStore.getState().setShowBuyCreditsModal(false);
    setStep('picker');
    setError('');
    setCustomText('');
  };

  useEffect(() => {
    if (!show) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && step !== 'processing') close();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  });

  if (!show) return null;

  const lowBalance = reason === 'lowBalance';
  const check = checkAmount(customText, preset, billing.minCreditPurchaseUsd);
  const customCounts = customText.trim() !== '';
  const canBuy = check.canBuy && step !== 'processing';
  const balanceColour = lowBalance ? 'text-corvina-danger' : BALANCE_BAND_TEXT[balanceBand(balance, billing)];

  const notice =
    check.notice === 'nonPositive'
      ? t('buyCredits.nonPositiveWarn')
      : check.notice === 'tooLarge'
        ? t('buyCredits.maxWarn').replace('${amount}', formatUsdExact(MAX_CREDIT_PURCHASE_USD))
        : check.notice === 'tooSmall'
          ? t('buyCredits.minWarn').replace('${amount}', formatUsdExact(billing.minCreditPurchaseUsd))
          : '';

  const buy = async () => {
    if (!canBuy) return;
    setStep('processing');
    setError('');
    const opening = closings.current;
    const result = await createCheckoutSession(check.amount);
    // Closed meanwhile: the user gave up on this checkout, and a dialog shown now is another opening.
    if (closings.current !== opening) return;
    if (result.ok) {
      void openExternalLink(result.url);
      close();
    } else if (result.code === 'endpoint_missing') {
      void openTamrikUserLink(TAMRIK_PATHS.billing);
      close();
    } else {
      setError(result.message || t('buyCredits.error'));
      setStep('error');
    }
  };

  return (
    <DialogFrame labelledBy="buy-credits-title" onClose={close}>
      <div className="flex items-start gap-3 pr-6">
        <div
          className={`flex h-10 w-10 shrink-0 items-center justify-center rounded-full ${lowBalance ? 'bg-corvina-warning/15 text-corvina-warning' : 'bg-corvina-accent/15 text-corvina-accent'}`}
        >
          {lowBalance ? <CircleExclamationPoint size={20} /> : <Wallet size={20} />}
        </div>
        <div>
          <h2 id="buy-credits-title" className="text-lg font-semibold">
            {t('buyCredits.title')}
          </h2>
          <p className="text-sm text-corvina-light-muted dark:text-corvina-dark-muted">
            {lowBalance ? t('buyCredits.subtitleLowBalance') : t('buyCredits.subtitleNeutral')}
          </p>
        </div>
      </div>

      <div className="mt-4 rounded-lg border border-corvina-light-border p-3 dark:border-corvina-dark-border">
        <div className="text-xs text-corvina-light-muted dark:text-corvina-dark-muted">
          {t('settings.creditBalance')}
        </div>
        <div data-testid="buy-credits-balance" className={`font-mono text-2xl ${balanceColour}`}>
          {formatUsdExact(balance)}
        </div>
      </div>

      {firstPurchaseAt === null && balance > 0 && (
        <p className="mt-3 text-xs text-corvina-success">
          {t('buyCredits.loseBonusWarning').replace('{amount}', formatUsdExact(balance))}
        </p>
      )}

      <div className="mt-4 text-sm font-medium">{t('buyCredits.selectAmount')}</div>
      <div className="mt-2 flex gap-2">
        {CREDIT_AMOUNT_PRESETS.map((amount) => {
          const selected = !customCounts && preset === amount;
          return (
            <button
              key={amount}
              type="button"
              aria-pressed={selected}
              className={`flex-1 rounded-md border px-2 py-1.5 text-sm ${selected ? 'border-corvina-accent bg-corvina-accent/15 text-corvina-accent' : 'border-corvina-light-border dark:border-corvina-dark-border'}`}
              onClick={() => {
                setPreset(amount);
                setCustomText('');
              }}
            >
              ${amount}
            </button>
          );
        })}
      </div>
      <input
        type="text"
        inputMode="decimal"
        aria-label={t('buyCredits.customLabel')}
        placeholder={t('buyCredits.customPlaceholder')}
        value={customText}
        onChange={(event) => setCustomText(event.target.value)}
        className="mt-3 w-full rounded-md border border-corvina-light-border bg-transparent px-3 py-1.5 text-sm dark:border-corvina-dark-border"
      />
      {notice && (
        <p role="status" className="mt-1 text-xs text-corvina-warning">
          {notice}
        </p>
      )}

      <div className="mt-4 rounded-lg bg-corvina-accent/10 p-3 text-xs">
        <div className="font-medium">{t('chat.creditsStretchHeader')}</div>
        <p className="mt-1 text-corvina-light-muted dark:text-corvina-dark-muted">{t('chat.creditsStretchBody')}</p>
      </div>

      {error && (
        <p role="alert" className="mt-3 text-sm break-words text-corvina-danger">
          {error}
        </p>
      )}

      <div className="mt-4 flex justify-end gap-2">
        <button
          type="button"
          disabled={step === 'processing'}
          className="rounded-md px-3 py-1.5 text-sm disabled:opacity-50"
          onClick={close}
        >
          {t('buyCredits.cancel')}
        </button>
        <button
          type="button"
          disabled={!canBuy}
          className="flex items-center gap-2 rounded-md bg-corvina-accent px-3 py-1.5 text-sm font-medium text-white disabled:opacity-50"
          onClick={() => void buy()}
        >
          {step === 'processing' && <LoaderCircle size={14} className="animate-spin" />}
          {step === 'processing' ? t('buyCredits.processing') : t('buyCredits.openCheckout')}
        </button>
      </div>
    </DialogFrame>
  );
}
