// The account subsystem's screens, dialog, banner and notice. Stand-ins until it is built; it then
// turns this file into re-exports, keeping these names.
import { useEffect } from 'react';
import { useNavigate } from 'react-router';
import { useSettingsStore } from '../../settingsStore';
import { performLogout } from '../accountActions';
import { ScreenPlaceholder } from './placeholder';

export function OnboardingView() {
  return (
    <div className="h-full bg-corvina-light-bg dark:bg-corvina-dark-bg">
      <ScreenPlaceholder
        en="Sign in: sign in with your Tamrik account in the browser, or create one."
        nb="Innlogging: logg inn med Tamrik-kontoen din i nettleseren, eller opprett en."
      />
    </div>
  );
}

export function GetStartedView() {
  return (
    <ScreenPlaceholder
      en="Welcome: choose between Corvina credits and your own provider keys."
      nb="Velkommen: velg mellom Corvina-kreditter og egne leverandørnøkler."
    />
  );
}

export function Profile() {
  return (
    <ScreenPlaceholder
      en="Profile: your account, its figures and the link to the web dashboard."
      nb="Profil: kontoen din, tallene og lenken til nettdashbordet."
    />
  );
}

export function LogoutConfirmDialog() {
  const navigate = useNavigate();
  const cancel = () => useSettingsStore.getState().setShowLogoutConfirm(false);
  const confirm = async () => {
    await performLogout();
    navigate('/onboarding', { replace: true });
  };
  return (
    <div role="dialog" aria-modal="true" className="fixed inset-0 z-40 flex items-center justify-center bg-black/50">
      <div className="flex gap-2 rounded-lg bg-corvina-light-bg p-4 dark:bg-corvina-dark-surface">
        <button type="button" onClick={cancel}>
          ✕
        </button>
        <button type="button" onClick={() => void confirm()}>
          ⏻
        </button>
      </div>
    </div>
  );
}

export function SessionWarningBanner() {
  return null;
}

export function WelcomeBackToast() {
  useEffect(() => {
    const timer = setTimeout(() => useSettingsStore.getState().setWelcomeBackPending(false), 4000);
    return () => clearTimeout(timer);
  }, []);
  return null;
}

// The savings-split explainer; shows nothing until the account subsystem provides it.
export function HonestSplitExplainer(_props: { variant?: 'full' | 'compact'; className?: string }) {
  return null;
}
