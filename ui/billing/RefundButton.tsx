// The refund button of the credit balance page and its dialog. Only purchased credits are refundable:
// the bonus stays.
import { Undo2 } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { create } from 'zustand';
import { useTranslation } from '../foundation/i18n';
import { fetchProfile } from '../account';
import { useSettingsStore } from '../foundation/settingsStore';
import { DialogFrame } from './DialogFrame';
import { formatUsdExact, requestRefund, type RefundResult } from './purchase';

type Step = 'closed' | 'confirm' | 'processing' | 'success' | 'error';

// One refund at a time in this window: the flag outlives the page, so leaving and reopening it does
// not offer a second refund while the first still runs.
const useRefundRunning = create<{ running: boolean }>(() => ({ running: false }));

export function refundErrorKey(result: Extract<RefundResult, { ok: false }>): string | null {
  if (result.code === 'expired') return 'billing.refund.errorExpired';
  if (result.code === 'used') return 'billing.refund.errorUsed';
  if (result.code === 'endpoint_missing' || !result.message) return 'billing.refund.error';
  return null;
}

export function RefundButton() {
  const { t } = useTranslation();
  const balance = useSettingsStore((s) => s.creditBalance);
  const bonus = useSettingsStore((s) => s.bonusRemainingUsd);
  const refundable = Math.max(0, balance - bonus);
  const running = useRefundRunning((s) => s.running);
  const [step, setStep] = useState<Step>('closed');
  const [error, setError] = useState('');
  const [refunded, setRefunded] = useState(0);
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const close = () => {
    setStep('closed');
    setError('');
  };

  useEffect(() => {
    if (step === 'closed') return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape' && step !== 'processing') close();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [step]);

  const refund = async () => {
    if (useRefundRunning.getState().running) return;
    useRefundRunning.setState({ running: true });
    const balanceBefore = useSettingsStore.getState().creditBalance;
    setStep('processing');
    let result: RefundResult;
    try {
      result = await requestRefund();
      if (result.ok) {
        const profile = await fetchProfile().catch(() => null);
        useSettingsStore
          .getState()
          .setCreditBalance(profile ? profile.creditBalance : Math.max(0, balanceBefore - result.amountUsd));
      }
    } finally {
      // Settled, the balance already updated: the button may come back.
      useRefundRunning.setState({ running: false });
    }
    if (result.ok) {
      if (!mounted.current) return;
      setRefunded(result.amountUsd);
      setStep('success');
    } else {
      if (!mounted.current) return;
      const key = refundErrorKey(result);
      setError(key ? t(key) : (result.message ?? t('billing.refund.error')));
      setStep('error');
    }
  };

  return (
    <>
      {refundable > 0 && (
        <button
          type="button"
          disabled={running}
          className="flex items-center gap-2 rounded-md border border-corvina-light-border px-3 py-1.5 text-sm disabled:cursor-not-allowed disabled:opacity-50 dark:border-corvina-dark-border"
          onClick={() => {
            setError('');
            setStep('confirm');
          }}
        >
          <Undo2 size={14} />
          {t('billing.refund.button')}
        </button>
      )}
      {step !== 'closed' && (
        <DialogFrame labelledBy="refund-title" onClose={close}>
          {step === 'confirm' && (
            <>
              <h2 id="refund-title" className="pr-6 text-lg font-semibold">
                {t('billing.refund.confirmTitle')}
              </h2>
              <p className="mt-2 text-sm">
                {t('billing.refund.confirmBody').replace('${amount}', formatUsdExact(refundable))}
              </p>
              <div className="mt-4 flex justify-end gap-2">
                <button type="button" className="rounded-md px-3 py-1.5 text-sm" onClick={close}>
                  {t('billing.refund.confirmNo')}
                </button>
                <button
                  type="button"
                  className="rounded-md bg-corvina-accent px-3 py-1.5 text-sm font-medium text-white"
                  onClick={() => void refund()}
                >
                  {t('billing.refund.confirmYes')}
                </button>
              </div>
            </>
          )}
          {step === 'processing' && (
            <p id="refund-title" role="status" className="py-6 text-center text-sm">
              {t('billing.refund.processing')}
            </p>
          )}
          {step === 'success' && (
            <>
              <h2 id="refund-title" className="pr-6 text-lg font-semibold text-corvina-success">
                {t('billing.refund.success')}
              </h2>
              {refunded > 0 && <p className="mt-2 font-mono text-sm">{formatUsdExact(refunded)}</p>}
              <CloseRow onClose={close} />
            </>
          )}
          {step === 'error' && (
            <>
              <h2 id="refund-title" className="pr-6 text-lg font-semibold break-words text-corvina-danger">
                {error}
              </h2>
              <CloseRow onClose={close} />
            </>
          )}
        </DialogFrame>
      )}
    </>
  );
}

function CloseRow(props: { onClose: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="mt-4 flex justify-end">
      <button type="button" className="rounded-md px-3 py-1.5 text-sm" onClick={props.onClose}>
        {t('common.close')}
      </button>
    </div>
  );
}
