// The user's preferences: look, language, money display, refresh cadence, the API mode and the service
// addresses. A change of the API mode or the proxy use is pushed to the account as well.
import type { StoreApi } from 'zustand';
import { DEFAULT_AUTH_BASE, DEFAULT_PROXY_BASE } from '../serviceAddresses';
import { startAccountPush } from '../ports';
import type { SettingsState, SliceSet, SliceGet } from './store';

export type Theme = 'dark' | 'light';
export type Language = 'en' | 'nb';
export type CurrencyChoice = 'auto' | 'usd' | 'eur' | 'nok' | 'sek' | 'dkk';
export type SyncFrequency = 'live' | 'hourly' | 'daily' | 'manual';
export type ApiMode = 'corvina-credits' | 'own-key';

export interface PreferenceFields {
  theme: Theme;
  language: Language;
  currency: CurrencyChoice;
  syncFrequency: SyncFrequency;
  apiMode: ApiMode;
  useProxy: boolean;
  skippedUpdateVersion: string | null;
  demoMode: boolean;
  showSavingsBox: boolean;
  corvinaEndpoint: string;
  authUrl: string;
}

export interface PreferenceActions {
  setLanguage(language: Language): void;
  setCurrency(currency: CurrencyChoice): void;
  setSyncFrequency(frequency: SyncFrequency): void;
  setSkippedUpdateVersion(version: string | null): void;
  setDemoMode(demo: boolean): void;
  setShowSavingsBox(show: boolean): void;
  setCorvinaEndpoint(endpoint: string): void;
  setAuthUrl(url: string): void;
  toggleTheme(): void;
  setApiMode(mode: ApiMode): void;
  setUseProxy(useProxy: boolean): void;
}

export function preferenceDefaults(): PreferenceFields {
  return {
    theme: 'dark',
    language: 'en',
    currency: 'auto',
    syncFrequency: 'live',
    apiMode: 'corvina-credits',
    useProxy: true,
    skippedUpdateVersion: null,
    demoMode: false,
    showSavingsBox: true,
    corvinaEndpoint: DEFAULT_PROXY_BASE,
    authUrl: DEFAULT_AUTH_BASE,
  };
}

export function preferenceActions(set: SliceSet, get: SliceGet, api: StoreApi<SettingsState>): PreferenceActions {
  return {
    setLanguage: (language) => set({ language }),
    setCurrency: (currency) => set({ currency }),
    setSyncFrequency: (syncFrequency) => set({ syncFrequency }),
    setSkippedUpdateVersion: (skippedUpdateVersion) => set({ skippedUpdateVersion }),
    setDemoMode: (demoMode) => set({ demoMode }),
    setShowSavingsBox: (showSavingsBox) => set({ showSavingsBox }),
    setCorvinaEndpoint: (corvinaEndpoint) => set({ corvinaEndpoint }),
    setAuthUrl: (authUrl) => set({ authUrl }),
    toggleTheme: () => set({ theme: get().theme === 'dark' ? 'light' : 'dark' }),
    setApiMode: (apiMode) => {
      set({ apiMode });
      startAccountPush((push) => push.pushApiSettings({ apiMode }, api));
    },
    setUseProxy: (useProxy) => {
      set({ useProxy });
      startAccountPush((push) => push.pushApiSettings({ useProxy }, api));
    },
  };
}
