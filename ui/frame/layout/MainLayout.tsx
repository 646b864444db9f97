// The frame around every signed-in screen: title bar, banners, menu bar, navigation sidebar (not on
// the chat, which has its own), the screen, the footer and the overlays. F1 toggles the page help.
import { lazy, Suspense, useEffect, useState } from 'react';
import { Outlet, useLocation } from 'react-router';
import { LogoutConfirmDialog, SessionWarningBanner, WelcomeBackToast } from '../../account/SessionViews';
import { AccountStatusBanner } from '../../billing/AccountStatusBanner';
import { RateLimitBanner } from '../../billing/RateLimitBanner';
import { useSettingsStore } from '../../foundation/settingsStore';
import { useHelpStore } from '../help/helpStore';
import { MenuBar } from '../nav/MenuBar';
import { Footer } from '../nav/Footer';
import { Sidebar } from '../nav/Sidebar';
import { UpdateBanner } from '../updates/UpdateBanner';
import { TitleBar } from './TitleBar';

// The banners and session notices are small and their code is in the page's entry already; taken
// through the subsystems' screen lists they would fetch every screen of account and billing with the
// first screen. The buy-credits dialog waits for its first opening.
const BuyCreditsModal = lazy(async () => ({
  default: (await import('../../billing/BuyCreditsModal')).BuyCreditsModal,
}));
const PageHelpDrawer = lazy(async () => ({ default: (await import('../help/PageHelpDrawer')).PageHelpDrawer }));

// F1 anywhere in the window toggles the page help, in place of the web view's own F1.
export function useHelpShortcut(): void {
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'F1') return;
      event.preventDefault();
      useHelpStore.getState().toggleHelp();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);
}

export function MainLayout() {
  const { pathname } = useLocation();
  const sessionWarning = useSettingsStore((s) => s.sessionWarning);
  const showBuyCredits = useSettingsStore((s) => s.showBuyCreditsModal);
  const showLogoutConfirm = useSettingsStore((s) => s.showLogoutConfirm);
  const welcomeBackPending = useSettingsStore((s) => s.welcomeBackPending);
  const rateLimitInfo = useSettingsStore((s) => s.rateLimitInfo);
  const helpOpen = useHelpStore((s) => s.isOpen);
  // Once opened, the buy-credits dialog stays mounted (hidden while closed), so the chosen amount
  // is there again at the next opening.
  const [buyCreditsMounted, setBuyCreditsMounted] = useState(false);
  if (showBuyCredits && !buyCreditsMounted) setBuyCreditsMounted(true);
  useHelpShortcut();

  return (
    <div className="flex h-full flex-col overflow-hidden bg-corvina-light-bg text-corvina-light-text dark:bg-corvina-dark-bg dark:text-corvina-dark-text">
      <TitleBar />
      <UpdateBanner />
      {sessionWarning && <SessionWarningBanner />}
      <AccountStatusBanner />
      {rateLimitInfo && <RateLimitBanner />}
      <div className="shrink-0 border-b border-corvina-light-border dark:border-corvina-dark-border">
        <MenuBar />
      </div>
      <div className="flex min-h-0 flex-1">
        {pathname !== '/chat' && <Sidebar />}
        <main className="min-w-0 flex-1 overflow-auto custom-scrollbar">
          <Suspense fallback={null}>
            <Outlet />
          </Suspense>
        </main>
      </div>
      <Footer />
      <Suspense fallback={null}>
        {buyCreditsMounted && <BuyCreditsModal />}
        {showLogoutConfirm && <LogoutConfirmDialog />}
        {welcomeBackPending && <WelcomeBackToast />}
        {helpOpen && <PageHelpDrawer />}
      </Suspense>
    </div>
  );
}
