// What the frame uses of the account's session actions. Kept apart from `account.ts`, which the
// settings store itself reaches, since these act on the settings store. Until the account subsystem
// is built, logout clears the store's sign-in fields; it then turns this file into a re-export.
import { useCallback } from 'react';
import { useSettingsStore } from '../settingsStore';

export async function performLogout(): Promise<void> {
  const store = useSettingsStore.getState();
  store.setConnectedToTamrik(false);
  store.setCorvinaApiKey('');
  store.setUserEmail('');
  store.setUserName('');
  store.setCreditBalance(0);
  store.setEnterpriseDiscount(null, null, null);
  store.setSessionWarning(false);
  store.setWelcomeBackPending(false);
  store.setShowLogoutConfirm(false);
  store.setRateLimitInfo(null);
}

// Opens the logout confirmation.
export function useRequestLogout(): () => void {
  const setShowLogoutConfirm = useSettingsStore((s) => s.setShowLogoutConfirm);
  return useCallback(() => setShowLogoutConfirm(true), [setShowLogoutConfirm]);
}
