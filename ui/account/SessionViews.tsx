// The pieces of interface that belong to the session: the logout and its confirmation, the warning
// when renewal keeps failing, and the greeting after a start with a stored session.
import { useCallback, useEffect } from 'react';
import { useNavigate } from 'react-router';
import { AlertTriangle, LogOut, X } from 'lucide-react';
import { deleteCredential } from '../foundation/credentials';
import { useCurrencyFormatter } from '../foundation/currency';
import { useTranslation } from '../foundation/i18n';
import { useSettingsStore } from '../foundation/settingsStore';
import { logAuditEvent } from '../foundation/auditLog';
import { logout } from './session';
import { getUserStores } from './userCaches';

export const WELCOME_BACK_MS = 4_000;

type Navigate = (path: string, options: { replace: boolean }) => void;

// The whole logout of the interface. Every step runs even when an earlier one fails, and the
// window always ends on the sign-in screen.
export async function performLogout(navigate?: Navigate): Promise<void> {
  try {
    await logAuditEvent('auth', 'auth.logout');
  } catch {
    // The audit trail is local and best effort.
  }
  try {
    await logout();
  } catch (error) {
    console.warn('[performLogout] authService.logout failed:', error);
  }
  try {
    await deleteCredential('CORVINA_API_KEY');
  } catch (error) {
    console.warn('[performLogout] keychain purge failed:', error);
  }
  for (const reset of getUserStores().resetsForLogout) {
    try {
      reset();
    } catch (error) {
      console.warn('[performLogout] store reset failed:', error);
    }
  }
  const store = useSettingsStore.getState();
  store.setConnectedToTamrik(false);
  store.setCorvinaApiKey('');
  store.setUserEmail('');
  store.setUserName('');
  store.setCreditBalance(0);
  store.setEnterpriseDiscount(null, null, null);
  store.setSessionWarning(false);
  store.setWelcomeBackPending(false);
  store.setRateLimitInfo(null);
  store.setShowLogoutConfirm(false);
  // Only the list in memory: the provider keys stay in the vault for the next start. The balance of
  // the next user is unknown until their profile comes, which is not the same as an empty one.
  useSettingsStore.setState({ providerKeys: [], creditBalanceKnown: false });
  navigate?.('/onboarding', { replace: true });
}

export function usePerformLogout(): () => Promise<void> {
  const navigate = useNavigate();
  return useCallback(() => performLogout((path, options) => void navigate(path, options)), [navigate]);
}

export function useRequestLogout(): () => void {
  const setShowLogoutConfirm = useSettingsStore((s) => s.setShowLogoutConfirm);
  return useCallback(() => setShowLogoutConfirm(true), [setShowLogoutConfirm]);
}

export function LogoutConfirmDialog() {
  const { t } = useTranslation();
  const open = useSettingsStore((s) => s.showLogoutConfirm);
  const close = useCallback(() => useSettingsStore.getState().setShowLogoutConfirm(false), []);
  const performLogoutNow = usePerformLogout();

  useEffect(() => {
    if (!open) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') close();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open, close]);

  if (!open) return null;
  return (
    <div
      className="fixed inset-0 z-[400] flex items-center justify-center bg-black/60 backdrop-blur-sm"
      onClick={close}
      data-testid="logout-backdrop"
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby="logout-confirm-title"
        className="relative w-full max-w-sm rounded-xl border border-corvina-light-border bg-corvina-light-bg p-6 text-center shadow-xl dark:border-corvina-dark-border dark:bg-corvina-dark-surface"
        onClick={(event) => event.stopPropagation()}
      >
        <button
          type="button"
          aria-label={t('common.close')}
          title={t('common.close')}
          className="absolute right-3 top-3 rounded p-1 text-corvina-light-muted hover:bg-corvina-light-surface dark:text-corvina-dark-muted dark:hover:bg-corvina-dark-bg"
          onClick={close}
        >
          <X size={16} />
        </button>
        <div className="mx-auto mb-4 flex h-12 w-12 items-center justify-center rounded-full bg-corvina-danger/15 text-corvina-danger">
          <LogOut size={22} />
        </div>
        <h2 id="logout-confirm-title" className="mb-2 text-lg font-semibold">
          {t('logoutConfirm.title')}
        </h2>
        <p className="mb-6 text-sm text-corvina-light-muted dark:text-corvina-dark-muted">{t('logoutConfirm.body')}</p>
        <div className="flex gap-3">
          <button
            type="button"
            className="flex-1 rounded-lg border border-corvina-light-border px-4 py-2 text-sm dark:border-corvina-dark-border"
            onClick={close}
          >
            {t('logoutConfirm.cancel')}
          </button>
          <button
            type="button"
            className="flex-1 rounded-lg bg-corvina-danger px-4 py-2 text-sm font-medium text-white hover:opacity-90"
            data-testid="logout-confirm"
            onClick={() => void performLogoutNow()}
          >
            {t('logoutConfirm.confirm')}
          </button>
        </div>
      </div>
    </div>
  );
}

export function SessionWarningBanner() {
  const { t } = useTranslation();
  const show = useSettingsStore((s) => s.sessionWarning);
  const requestLogout = useRequestLogout();
  if (!show) return null;
  return (
    <div
      role="alert"
      className="flex items-center gap-3 border-b border-corvina-warning/40 bg-corvina-warning/15 px-4 py-2 text-sm"
    >
      <AlertTriangle size={16} className="shrink-0 text-corvina-warning" />
      <span className="flex-1">{t('sessionWarning.body')}</span>
      <button
        type="button"
        className="rounded-md bg-corvina-warning px-3 py-1 text-xs font-medium text-black hover:opacity-90"
        onClick={requestLogout}
      >
        {t('sessionWarning.signInAgain')}
      </button>
      <button
        type="button"
        aria-label={t('sessionWarning.dismiss')}
        title={t('sessionWarning.dismiss')}
        className="rounded p-1 hover:bg-corvina-warning/20"
        onClick={() => useSettingsStore.getState().setSessionWarning(false)}
      >
        <X size={14} />
      </button>
    </div>
  );
}

export function displayNameOf(userName: string, userEmail: string): string {
  const name = userName.trim();
  if (name) return name;
  return userEmail.split('@')[0];
}

// Slides in from the right while fading in; the animation interface needs no style sheet.
function slideIn(element: HTMLElement | null): void {
  element?.animate?.(
    [
      { opacity: 0, transform: 'translateX(24px)' },
      { opacity: 1, transform: 'translateX(0)' },
    ],
    { duration: 200, easing: 'ease-out' },
  );
}

export function WelcomeBackToast() {
  const { t } = useTranslation();
  const pending = useSettingsStore((s) => s.welcomeBackPending);
  const userName = useSettingsStore((s) => s.userName);
  const userEmail = useSettingsStore((s) => s.userEmail);
  const balance = useSettingsStore((s) => s.creditBalance);
  const { formatCostPrecise } = useCurrencyFormatter();

  // The toast shows while the greeting is due; hiding it is clearing that flag.
  useEffect(() => {
    if (!pending) return;
    const timer = setTimeout(() => useSettingsStore.getState().setWelcomeBackPending(false), WELCOME_BACK_MS);
    return () => clearTimeout(timer);
  }, [pending]);

  if (!pending) return null;
  const name = displayNameOf(userName, userEmail);
  const dismiss = () => useSettingsStore.getState().setWelcomeBackPending(false);
  return (
    <div
      role="status"
      aria-live="polite"
      ref={slideIn}
      className="fixed bottom-6 right-6 z-[300] flex items-start gap-3 rounded-xl border border-corvina-light-border bg-corvina-light-bg px-4 py-3 shadow-lg dark:border-corvina-dark-border dark:bg-corvina-dark-surface"
    >
      <span aria-hidden="true" className="text-xl">
        👋
      </span>
      <div className="text-sm">
        <div className="font-medium">
          {name ? t('welcome.backWithName').replace('{name}', name) : t('welcome.back')}
        </div>
        <div className="font-mono text-xs text-corvina-light-muted dark:text-corvina-dark-muted">
          {t('welcome.balance').replace('{amount}', formatCostPrecise(balance))}
        </div>
      </div>
      <button
        type="button"
        aria-label={t('welcome.dismiss')}
        title={t('welcome.dismiss')}
        className="rounded p-1 text-corvina-light-muted hover:bg-corvina-light-surface dark:text-corvina-dark-muted dark:hover:bg-corvina-dark-bg"
        onClick={dismiss}
      >
        <X size={14} />
      </button>
    </div>
  );
}
