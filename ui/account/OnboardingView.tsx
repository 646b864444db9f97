// The sign-in screen: signs in through the browser or a hand-off link, then hands over to the
// application. It stands without the main layout, with a title bar of its own.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { ExternalLink } from 'lucide-react';
import { useTranslation } from '../foundation/i18n';
import { useSettingsStore } from '../foundation/settingsStore';
import { openExternalLink, TAMRIK_PATHS } from '../foundation/urls';
import { cancelLogin } from './signIn';
import { runSignIn, useSignInTrace, type Phase } from './signInFlow';
import { BrandMark, ScreenTitleBar } from './ScreenTitleBar';
import { onLaunchLink, takeLaunchLink } from './screenWindow';
import { webHostName } from './webHost';

const LINK_SCHEME = 'tamrik-kvx://';

export function handoffCodeOf(link: unknown): string | null {
  if (typeof link !== 'string' || !link.startsWith(LINK_SCHEME)) return null;
  try {
    return new URL(link).searchParams.get('code') || null;
  } catch {
    return null;
  }
}

interface PendingConfirm {
  account: string;
  answer(yes: boolean): void;
}

// The frame places its update banner at the top of the screen.
export function OnboardingView({ banner }: { banner: ReactNode }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const connected = useSettingsStore((s) => s.isConnectedToTamrik);
  const welcomeCompleted = useSettingsStore((s) => s.welcomeCompleted);
  const traceLines = useSignInTrace((s) => s.lines);
  const [phase, setPhase] = useState<Phase>('idle');
  const [errorKey, setErrorKey] = useState('');
  const [traceShown, setTraceShown] = useState(false);
  const [confirm, setConfirm] = useState<PendingConfirm | null>(null);
  const confirmRef = useRef<PendingConfirm | null>(null);
  const signingInRef = useRef(false);
  const attemptRef = useRef(0);
  const linkUsedRef = useRef(false);

  useEffect(() => {
    const { write, reload } = useSignInTrace.getState();
    reload();
    write(`OnboardingView mounted (isConnectedToTamrik=${useSettingsStore.getState().isConnectedToTamrik})`);
    return () => useSignInTrace.getState().write('OnboardingView unmounting');
  }, []);

  useEffect(() => {
    if (!connected) return;
    const target = welcomeCompleted ? '/chat' : '/welcome';
    useSignInTrace
      .getState()
      .write(`useEffect navigate ${target} (isConnectedToTamrik=true, welcomeCompleted=${welcomeCompleted})`);
    void navigate(target, { replace: true });
  }, [connected, welcomeCompleted, navigate]);

  const handleSignIn = useCallback(
    async (code?: string) => {
      if (signingInRef.current) return;
      signingInRef.current = true;
      const attempt = ++attemptRef.current;
      const current = () => attemptRef.current === attempt;
      await runSignIn(
        {
          setPhase: (next) => current() && setPhase(next),
          setError: (key) => current() && setErrorKey(key),
          navigate: (path) => void navigate(path, { replace: true }),
          cancelled: () => !current(),
          confirmAccount: (account) =>
            new Promise<boolean>((resolve) => {
              if (!current()) return resolve(false);
              const pending: PendingConfirm = {
                account,
                answer: (yes) => {
                  if (confirmRef.current === pending) confirmRef.current = null;
                  setConfirm((shown) => (shown === pending ? null : shown));
                  resolve(yes);
                },
              };
              confirmRef.current = pending;
              setConfirm(pending);
            }),
        },
        code,
      );
      if (current()) signingInRef.current = false;
    },
    [navigate],
  );

  useEffect(() => {
    let gone = false;
    let unlisten: (() => void) | null = null;
    const onLink = (link: unknown) => {
      if (linkUsedRef.current) return;
      const code = handoffCodeOf(link);
      if (!code || useSettingsStore.getState().isConnectedToTamrik) return;
      linkUsedRef.current = true;
      void handleSignIn(code);
    };
    takeLaunchLink()
      .then((link) => {
        if (!gone && link) onLink(link);
      })
      .catch(() => {})
      .finally(() => {
        onLaunchLink(onLink)
          .then((stop) => {
            if (gone) stop();
            else unlisten = stop;
          })
          .catch(() => {});
      });
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [handleSignIn]);

  const cancel = () => {
    try {
      cancelLogin();
    } catch (error) {
      console.error('[onboarding] cancelLogin failed:', error);
    }
    attemptRef.current += 1;
    // A question still open belongs to the cancelled attempt.
    confirmRef.current?.answer(false);
    signingInRef.current = false;
    setPhase('idle');
    setErrorKey('');
  };

  const busy = phase === 'opening' || phase === 'awaiting';
  const label =
    phase === 'opening'
      ? t('onboarding.signingIn')
      : phase === 'awaiting'
        ? t('onboarding.awaitingCallback')
        : t('onboarding.cta');

  return (
    <div className="flex h-full flex-col bg-corvina-light-bg text-corvina-light-text dark:bg-corvina-dark-bg dark:text-corvina-dark-text">
      <ScreenTitleBar windowButtons />
      {banner}
      <div className="flex-1 overflow-y-auto">
        <div className="mx-auto flex max-w-[28rem] flex-col items-center gap-5 px-6 py-12">
          <BrandMark />
          <div className="text-center">
            <h1 className="text-2xl font-semibold">{t('onboarding.title')}</h1>
            <p className="mt-2 text-sm text-corvina-light-muted dark:text-corvina-dark-muted">
              {t('onboarding.subtitle')}
            </p>
          </div>
          <button
            type="button"
            data-testid="signin-button"
            disabled={busy}
            onClick={() => void handleSignIn()}
            className="w-full rounded-lg bg-corvina-accent px-4 py-3 font-medium text-white hover:opacity-90 disabled:cursor-not-allowed disabled:opacity-60"
          >
            {label}
          </button>
          {phase === 'awaiting' && (
            <p className="text-center text-sm text-corvina-light-muted dark:text-corvina-dark-muted">
              {t('onboarding.browserHint')}
            </p>
          )}
          {busy && (
            <button
              type="button"
              data-testid="signin-cancel"
              onClick={cancel}
              className="text-sm text-corvina-accent underline-offset-2 hover:underline"
            >
              {t('onboarding.cancel')}
            </button>
          )}
          {phase === 'error' && errorKey && (
            <p role="alert" className="text-center text-sm text-corvina-danger">
              {t(errorKey)}
            </p>
          )}
          <div className="mt-4 flex w-full flex-col items-center gap-2">
            <p className="text-sm text-corvina-light-muted dark:text-corvina-dark-muted">{t('onboarding.noAccount')}</p>
            <button
              type="button"
              onClick={() => void openExternalLink(TAMRIK_PATHS.register)}
              className="flex w-full items-center justify-center gap-2 rounded-lg border border-corvina-light-border px-4 py-2 text-sm hover:bg-corvina-light-surface dark:border-corvina-dark-border dark:hover:bg-corvina-dark-surface"
            >
              {t('onboarding.createAccount').replace('{host}', webHostName())}
              <ExternalLink size={14} />
            </button>
          </div>
          <p className="text-xs text-corvina-light-muted dark:text-corvina-dark-muted">{t('common.copyright')}</p>
          {traceLines.length > 0 && (
            <TracePanel lines={traceLines} shown={traceShown} toggle={() => setTraceShown(!traceShown)} />
          )}
        </div>
      </div>
      {confirm && <HandoffConfirm pending={confirm} />}
    </div>
  );
}

function TracePanel({ lines, shown, toggle }: { lines: string[]; shown: boolean; toggle(): void }) {
  return (
    <div className="w-full">
      <button
        type="button"
        onClick={toggle}
        className="text-[10px] uppercase tracking-wide text-corvina-light-muted dark:text-corvina-dark-muted"
      >
        {shown ? 'skjul' : 'vis'} signin-trace ({lines.length})
      </button>
      {shown && (
        <div className="mt-2 rounded-md border border-corvina-light-border p-2 dark:border-corvina-dark-border">
          <pre className="max-h-64 overflow-y-auto whitespace-pre-wrap break-all font-mono text-[10px]">
            {lines.join('\n')}
          </pre>
          <div className="mt-2 flex gap-2 text-xs">
            <button
              type="button"
              className="rounded border border-corvina-light-border px-2 py-0.5 dark:border-corvina-dark-border"
              onClick={() => void navigator.clipboard?.writeText(lines.join('\n')).catch(() => {})}
            >
              Kopier
            </button>
            <button
              type="button"
              className="rounded border border-corvina-light-border px-2 py-0.5 dark:border-corvina-dark-border"
              onClick={() => useSignInTrace.getState().clear()}
            >
              Tøm
            </button>
          </div>
        </div>
      )}
    </div>
  );
}

function HandoffConfirm({ pending }: { pending: PendingConfirm }) {
  const { t } = useTranslation();
  const account = pending.account || t('onboarding.handoffUnknownAccount');
  return (
    <div className="fixed inset-0 z-[400] flex items-center justify-center bg-black/60 backdrop-blur-sm">
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="handoff-confirm-title"
        className="w-full max-w-sm rounded-xl border border-corvina-light-border bg-corvina-light-bg p-6 shadow-xl dark:border-corvina-dark-border dark:bg-corvina-dark-surface"
      >
        <h2 id="handoff-confirm-title" className="mb-2 text-lg font-semibold">
          {t('onboarding.handoffConfirmTitle')}
        </h2>
        <p className="mb-6 text-sm">{t('onboarding.handoffConfirmBody').replace('{account}', account)}</p>
        <div className="flex gap-3">
          <button
            type="button"
            data-testid="handoff-no"
            className="flex-1 rounded-lg border border-corvina-light-border px-4 py-2 text-sm dark:border-corvina-dark-border"
            onClick={() => pending.answer(false)}
          >
            {t('onboarding.handoffConfirmNo')}
          </button>
          <button
            type="button"
            data-testid="handoff-yes"
            className="flex-1 rounded-lg bg-corvina-accent px-4 py-2 text-sm font-medium text-white hover:opacity-90"
            onClick={() => pending.answer(true)}
          >
            {t('onboarding.handoffConfirmYes')}
          </button>
        </div>
      </div>
    </div>
  );
}
