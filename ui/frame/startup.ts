// The window's start-up sequence and the adoption of the account's profile, apart from the root view
// so their order can be read (and tested) step by step.
import { fetchExchangeRates } from '../foundation/exchangeRates';
import { bootstrapApiSettings } from '../foundation/apiSettingsSync';
import {
  fetchCorvinaKey,
  fetchProfile,
  isAuthenticated,
  startSilentRenewTimer,
  syncUserIdFromIdToken,
  type UserProfile,
} from '../account';
import { loadSetting } from '../foundation/persistence';
import { hydrateSecretsFromKeychain, useSettingsStore, type SettingsStore } from '../foundation/settingsStore';

const PROFILE_RETRY_DELAYS_MS = [2000, 5000];

// Applies a fetched profile to the store, field by field in a fixed order.
export function applyProfile(profile: UserProfile, store: SettingsStore = useSettingsStore): void {
  const s = store.getState();
  s.setCreditBalance(profile.creditBalance);
  if (profile.usdToNokRate !== undefined && profile.usdToNokRate !== 0) s.setUsdToNokRate(profile.usdToNokRate);
  if (profile.email) s.setUserEmail(profile.email);
  if (profile.name) s.setUserName(profile.name);
  if (
    (profile.preferredLanguage === 'en' || profile.preferredLanguage === 'nb') &&
    profile.preferredLanguage !== store.getState().language
  ) {
    s.setLanguage(profile.preferredLanguage);
  }
  if (
    profile.preferredCurrency !== null &&
    profile.preferredCurrency !== undefined &&
    profile.preferredCurrency !== store.getState().currency
  ) {
    s.setCurrency(profile.preferredCurrency);
  }
  s.setAgentStatus(profile.isAgent ?? false, profile.ownAgentCode ?? null, profile.agentApplicationStatus ?? 'none');
  s.setEnterpriseDiscount(
    profile.enterpriseDiscountPct ?? null,
    profile.enterpriseDiscountReason ?? null,
    profile.enterpriseDiscountSetAt ?? null,
  );
  s.setFirstPurchaseAt(profile.firstPurchaseAt ?? null);
  if ('lowBalanceLevel' in profile) s.setLowBalanceLevel(profile.lowBalanceLevel ?? null);
}

// True when a profile was fetched and applied.
export async function adoptProfile(store: SettingsStore = useSettingsStore): Promise<boolean> {
  try {
    const profile = await fetchProfile();
    if (!profile) return false;
    applyProfile(profile, store);
    return true;
  } catch {
    return false;
  }
}

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

// Two more attempts, about 2 s and 7 s after the first, while the user stays signed in.
async function retryProfileAdoption(store: SettingsStore): Promise<void> {
  for (const delay of PROFILE_RETRY_DELAYS_MS) {
    await wait(delay);
    if (!(await isAuthenticated().catch(() => false))) return;
    if (await adoptProfile(store)) return;
  }
}

// The sequence that holds the splash. It never rejects: every failure ends in a warning.
export async function runStartupSequence(store: SettingsStore = useSettingsStore): Promise<void> {
  let proxyKeyFound: boolean;
  try {
    await hydrateSecretsFromKeychain(store);
    proxyKeyFound = store.getState().corvinaApiKey !== '';
    if (proxyKeyFound) store.getState().setConnectedToTamrik(true);
    const email = await loadSetting('USER_EMAIL');
    if (email) store.getState().setUserEmail(email);
  } catch (error) {
    console.warn('[App] Startup sync skipped:', error);
    return;
  }

  try {
    if (!(await isAuthenticated())) return;
    startSilentRenewTimer();
    await syncUserIdFromIdToken().catch(() => {});
    store.getState().setConnectedToTamrik(true);
    store.getState().setWelcomeBackPending(true);
    if (!proxyKeyFound) {
      const key = await fetchCorvinaKey().catch(() => null);
      if (key) store.getState().setCorvinaApiKey(key);
    }
    await fetchExchangeRates(store).catch(() => {});
    if (!(await adoptProfile(store))) void retryProfileAdoption(store);
    void store
      .getState()
      .syncProviderKeysFromQuarn()
      .catch(() => {});
    try {
      await bootstrapApiSettings(true, store);
    } catch (error) {
      console.warn('[App] apiSettings bootstrap skipped:', error);
    }
  } catch (error) {
    console.warn('[App] auth bootstrap skipped:', error);
  }
}
