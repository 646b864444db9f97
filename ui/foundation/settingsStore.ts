// The user's settings and the signed-in account's figures. The saved part lives in local storage
// (shared by both windows); secrets live only in the credential vault and in memory.
import { create } from 'zustand';
import { persist, type PersistOptions, type PersistStorage, type StorageValue } from 'zustand/middleware';
import { deleteCredential, getCredentialOrEmpty, storeCredential } from './credentials';
import {
  createRemoteProviderKey,
  deleteRemoteProviderKey,
  fetchRemoteProviderKeys,
  updateRemoteProviderKey,
} from './neighbours';
import { DEFAULT_AUTH_BASE, DEFAULT_PROXY_BASE, decorateLink, resolveLinkTarget, webBaseOf } from './serviceAddresses';
import { invoke } from '../host';

export type Theme = 'dark' | 'light';
export type Language = 'en' | 'nb';
export type CurrencyChoice = 'auto' | 'usd' | 'eur' | 'nok' | 'sek' | 'dkk';
export type SyncFrequency = 'live' | 'hourly' | 'daily' | 'manual';
export type ApiMode = 'corvina-credits' | 'own-key';
export type LowBalanceLevel = 'ok' | 'warn' | 'critical' | 'empty';
export type BuyCreditsReason = 'userInitiated' | 'lowBalance';
export type AgentApplicationStatus = 'none' | 'pending' | 'approved' | 'rejected';
export type SidebarGroup = 'tools' | 'economy' | 'reportsLogs';

export interface ProviderKey {
  provider: string;
  key: string;
  active: boolean;
  keyPrefix?: string;
  lastTestedAt?: string | null;
  lastTestStatus?: string | null;
  syncedFromRemote?: boolean;
}

export interface RateLimitInfo {
  retryAfterSec?: number;
  setAt: number;
  [field: string]: unknown;
}

export interface SettingsFields {
  theme: Theme;
  language: Language;
  currency: CurrencyChoice;
  userEmail: string;
  userName: string;
  isConnectedToTamrik: boolean;
  welcomeBackPending: boolean;
  welcomeCompleted: boolean;
  syncFrequency: SyncFrequency;
  apiMode: ApiMode;
  useProxy: boolean;
  corvinaApiKey: string;
  providerKeys: ProviderKey[];
  creditBalance: number;
  bonusRemainingUsd: number;
  firstPurchaseAt: string | null;
  totalAvailableUsd: number;
  lowBalanceLevel: LowBalanceLevel | null;
  lastToastedLowBalanceLevel: LowBalanceLevel | null;
  skippedUpdateVersion: string | null;
  usdToNokRate: number;
  usdToNokRateFetchedAt: string | null;
  usdRates: Record<string, number>;
  enterpriseDiscountPct: number | null;
  enterpriseDiscountReason: string | null;
  enterpriseDiscountSetAt: string | null;
  showBuyCreditsModal: boolean;
  buyCreditsReason: BuyCreditsReason | null;
  showLogoutConfirm: boolean;
  sessionWarning: boolean;
  rateLimitInfo: RateLimitInfo | null;
  isQuarnReachable: boolean;
  demoMode: boolean;
  sidebarCollapsed: boolean;
  sidebarGroupCollapsed: Record<string, boolean>;
  showSavingsBox: boolean;
  corvinaEndpoint: string;
  authUrl: string;
  isAgent: boolean;
  ownAgentCode: string | null;
  agentApplicationStatus: AgentApplicationStatus;
}

export interface SettingsActions {
  setLanguage(language: Language): void;
  setCurrency(currency: CurrencyChoice): void;
  setUserEmail(email: string): void;
  setUserName(name: string): void;
  setConnectedToTamrik(connected: boolean): void;
  setWelcomeBackPending(pending: boolean): void;
  setWelcomeCompleted(completed: boolean): void;
  setSyncFrequency(frequency: SyncFrequency): void;
  setCreditBalance(balance: number): void;
  setFirstPurchaseAt(at: string | null): void;
  setLowBalanceLevel(level: LowBalanceLevel | null): void;
  setLastToastedLowBalanceLevel(level: LowBalanceLevel | null): void;
  setSkippedUpdateVersion(version: string | null): void;
  setShowLogoutConfirm(show: boolean): void;
  setSessionWarning(warning: boolean): void;
  setQuarnReachable(reachable: boolean): void;
  setDemoMode(demo: boolean): void;
  setSidebarCollapsed(collapsed: boolean): void;
  setShowSavingsBox(show: boolean): void;
  setCorvinaEndpoint(endpoint: string): void;
  setAuthUrl(url: string): void;

  toggleTheme(): void;
  setAgentStatus(isAgent: boolean, ownAgentCode: string | null, status: AgentApplicationStatus): void;
  setBonusAndTotalAvailable(bonus: number, total: number): void;
  setUsdToNokRate(rate: number): void;
  setUsdRates(rates: Record<string, unknown>): void;
  setEnterpriseDiscount(pct: number | null, reason?: string | null, setAt?: string | null): void;
  setShowBuyCreditsModal(show: boolean, reason?: BuyCreditsReason): void;
  setRateLimitInfo(info: Omit<RateLimitInfo, 'setAt'> | null): void;
  toggleSidebar(): void;
  toggleSidebarGroup(group: string): void;
  setAllSidebarGroupsCollapsed(collapsed: boolean): void;

  setApiMode(mode: ApiMode): void;
  setUseProxy(useProxy: boolean): void;
  setCorvinaApiKey(key: string): void;
  addProviderKey(provider: string, key: string): void;
  removeProviderKey(provider: string): void;
  updateProviderKey(provider: string, key: string): void;
  toggleProviderKeyActive(provider: string): void;
  syncProviderKeysFromQuarn(): Promise<boolean>;
}

export type SettingsState = SettingsFields & SettingsActions;

export const SETTINGS_STORAGE_KEY = 'kvx-settings';
export const SETTINGS_VERSION = 5;

// Rebuilt in every window at every start, never written to local storage.
export const UNSAVED_FIELDS = [
  'corvinaApiKey',
  'providerKeys',
  'showBuyCreditsModal',
  'showLogoutConfirm',
  'sessionWarning',
  'creditBalance',
  'bonusRemainingUsd',
  'totalAvailableUsd',
  'welcomeBackPending',
  'isQuarnReachable',
  'language',
] as const satisfies readonly (keyof SettingsFields)[];

export const DEFAULT_USD_RATES: Readonly<Record<string, number>> = { NOK: 9.25, SEK: 9.7, DKK: 6.55, EUR: 0.88 };

export function defaultSettings(): SettingsFields {
  return {
    theme: 'dark',
    language: 'en',
    currency: 'auto',
    userEmail: '',
    userName: '',
    isConnectedToTamrik: false,
    welcomeBackPending: false,
    welcomeCompleted: false,
    syncFrequency: 'live',
    apiMode: 'corvina-credits',
    useProxy: true,
    corvinaApiKey: '',
    providerKeys: [],
    creditBalance: 0,
    bonusRemainingUsd: 0,
    firstPurchaseAt: null,
    totalAvailableUsd: 0,
    lowBalanceLevel: null,
    lastToastedLowBalanceLevel: null,
    skippedUpdateVersion: null,
    usdToNokRate: 9.25,
    usdToNokRateFetchedAt: null,
    usdRates: { ...DEFAULT_USD_RATES },
    enterpriseDiscountPct: null,
    enterpriseDiscountReason: null,
    enterpriseDiscountSetAt: null,
    showBuyCreditsModal: false,
    buyCreditsReason: null,
    showLogoutConfirm: false,
    sessionWarning: false,
    rateLimitInfo: null,
    isQuarnReachable: true,
    demoMode: false,
    sidebarCollapsed: false,
    sidebarGroupCollapsed: {},
    showSavingsBox: true,
    corvinaEndpoint: DEFAULT_PROXY_BASE,
    authUrl: DEFAULT_AUTH_BASE,
    isAgent: false,
    ownAgentCode: null,
    agentApplicationStatus: 'none',
  };
}

type Saved = Record<string, unknown>;

function isPlainObject(value: unknown): value is Saved {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// Brings a saved state of another version to the current one.
export function migrateSettings(persisted: unknown, version: number): Saved {
  try {
    if (!isPlainObject(persisted)) {
      console.warn('[settingsStore] migrate: persisted state is not an object, resetting');
      return {};
    }
    const state: Saved = { ...persisted };
    if (version < 3) {
      delete state.corvinaApiKey;
      delete state.providerKeys;
      state.apiMode ??= 'corvina-credits';
      state.useProxy ??= true;
      state.corvinaEndpoint ??= DEFAULT_PROXY_BASE;
    }
    // Versions 3 and 4 still saved the language; it now comes from the install locale or the account.
    if (version < 5) delete state.language;
    return state;
  } catch (error) {
    console.warn('[settingsStore] migrate failed, resetting to defaults:', error);
    return {};
  }
}

// Every field but the unsaved ones and the actions; fields the store does not declare ride along.
function savedPart(state: SettingsState): Saved {
  const out: Saved = {};
  for (const [key, value] of Object.entries(state)) {
    if (typeof value === 'function') continue;
    if ((UNSAVED_FIELDS as readonly string[]).includes(key)) continue;
    out[key] = value;
  }
  return out;
}

// Local storage that never throws on writing: without it the store simply works in memory.
function settingsStorage(getStorage: () => Storage): PersistStorage<Saved> {
  return {
    getItem(name) {
      let text: string | null;
      try {
        text = getStorage().getItem(name);
      } catch {
        return null;
      }
      // Text that is not JSON throws here; the reading then ends and the current values stand.
      return text === null ? null : (JSON.parse(text) as StorageValue<Saved>);
    },
    setItem(name, value) {
      try {
        getStorage().setItem(name, JSON.stringify({ state: value.state, version: value.version }));
      } catch {
        // Storage full or unavailable: keep working in memory.
      }
    },
    removeItem(name) {
      try {
        getStorage().removeItem(name);
      } catch {
        // Nothing to remove from an unusable storage.
      }
    },
  };
}

const VAULT_PROVIDER_KEYS: Record<string, string> = {
  anthropic: 'PROVIDER_API_KEY_ANTHROPIC',
  openai: 'PROVIDER_API_KEY_OPENAI',
};

function keyPrefixOf(key: string): string {
  return `${key.slice(0, 8)}…`;
}

function persistFailure(credential: string) {
  return (error: unknown) => console.error(`[credentials] Failed to persist ${credential}:`, error);
}

// Writes a provider's vault entry, or deletes it for an empty key; only two providers have one.
function writeProviderVault(provider: string, key: string, active: boolean): void {
  const credential = VAULT_PROVIDER_KEYS[provider];
  if (!credential) return;
  const done = key
    ? storeCredential(credential, JSON.stringify({ k: key, a: active }))
    : deleteCredential(credential);
  void Promise.resolve(done).catch(persistFailure(credential));
}

function inBackground(work: () => Promise<unknown>): void {
  void Promise.resolve()
    .then(work)
    .catch(() => {
      // The next synchronisation of the provider keys reconciles the account.
    });
}

// Each window builds its own store over the shared local storage; tests build several.
export function createSettingsStore(getStorage: () => Storage = () => window.localStorage) {
  const options: PersistOptions<SettingsState, Saved> = {
    name: SETTINGS_STORAGE_KEY,
    version: SETTINGS_VERSION,
    storage: settingsStorage(getStorage),
    partialize: savedPart,
    migrate: migrateSettings,
    merge: (persisted, current) => (isPlainObject(persisted) ? { ...current, ...persisted } : current),
  };

  return create<SettingsState>()(
    persist(
      (set, get, api) => ({
        ...defaultSettings(),

        setLanguage: (language) => set({ language }),
        setCurrency: (currency) => set({ currency }),
        setUserEmail: (userEmail) => set({ userEmail }),
        setUserName: (userName) => set({ userName }),
        setConnectedToTamrik: (isConnectedToTamrik) => set({ isConnectedToTamrik }),
        setWelcomeBackPending: (welcomeBackPending) => set({ welcomeBackPending }),
        setWelcomeCompleted: (welcomeCompleted) => set({ welcomeCompleted }),
        setSyncFrequency: (syncFrequency) => set({ syncFrequency }),
        setCreditBalance: (creditBalance) => set({ creditBalance }),
        setFirstPurchaseAt: (firstPurchaseAt) => set({ firstPurchaseAt }),
        setLowBalanceLevel: (lowBalanceLevel) => set({ lowBalanceLevel }),
        setLastToastedLowBalanceLevel: (lastToastedLowBalanceLevel) => set({ lastToastedLowBalanceLevel }),
        setSkippedUpdateVersion: (skippedUpdateVersion) => set({ skippedUpdateVersion }),
        setShowLogoutConfirm: (showLogoutConfirm) => set({ showLogoutConfirm }),
        setSessionWarning: (sessionWarning) => set({ sessionWarning }),
        setQuarnReachable: (isQuarnReachable) => set({ isQuarnReachable }),
        setDemoMode: (demoMode) => set({ demoMode }),
        setSidebarCollapsed: (sidebarCollapsed) => set({ sidebarCollapsed }),
        setShowSavingsBox: (showSavingsBox) => set({ showSavingsBox }),
        setCorvinaEndpoint: (corvinaEndpoint) => set({ corvinaEndpoint }),
        setAuthUrl: (authUrl) => set({ authUrl }),

        toggleTheme: () => set({ theme: get().theme === 'dark' ? 'light' : 'dark' }),
        setAgentStatus: (isAgent, ownAgentCode, agentApplicationStatus) =>
          set({ isAgent, ownAgentCode, agentApplicationStatus }),
        setBonusAndTotalAvailable: (bonusRemainingUsd, totalAvailableUsd) =>
          set({ bonusRemainingUsd, totalAvailableUsd }),
        setUsdToNokRate: (rate) => {
          if (typeof rate !== 'number' || !Number.isFinite(rate) || rate <= 0) {
            console.warn('[settingsStore] setUsdToNokRate: ignoring invalid rate ' + String(rate));
            return;
          }
          set({ usdToNokRate: rate, usdToNokRateFetchedAt: new Date().toISOString() });
        },
        setUsdRates: (rates) => {
          const taken: Record<string, number> = {};
          for (const [code, rate] of Object.entries(rates)) {
            if (typeof rate === 'number' && Number.isFinite(rate) && rate > 0) taken[code.toUpperCase()] = rate;
          }
          if (Object.keys(taken).length === 0) return;
          set({ usdRates: { ...get().usdRates, ...taken } });
        },
        setEnterpriseDiscount: (enterpriseDiscountPct, reason, setAt) =>
          set({
            enterpriseDiscountPct,
            enterpriseDiscountReason: reason ?? null,
            enterpriseDiscountSetAt: setAt ?? null,
          }),
        setShowBuyCreditsModal: (show, reason) =>
          set({ showBuyCreditsModal: show, buyCreditsReason: show ? (reason ?? 'userInitiated') : null }),
        setRateLimitInfo: (info) => set({ rateLimitInfo: info === null ? null : { ...info, setAt: Date.now() } }),
        toggleSidebar: () => set({ sidebarCollapsed: !get().sidebarCollapsed }),
        toggleSidebarGroup: (group) => {
          const groups = get().sidebarGroupCollapsed;
          set({ sidebarGroupCollapsed: { ...groups, [group]: !(groups[group] ?? false) } });
        },
        setAllSidebarGroupsCollapsed: (collapsed) =>
          set({ sidebarGroupCollapsed: { tools: collapsed, economy: collapsed, reportsLogs: collapsed } }),

        setApiMode: (apiMode) => {
          set({ apiMode });
          void import('./apiSettingsSync').then((sync) => sync.pushApiSettings({ apiMode }, api));
        },
        setUseProxy: (useProxy) => {
          set({ useProxy });
          void import('./apiSettingsSync').then((sync) => sync.pushApiSettings({ useProxy }, api));
        },
        setCorvinaApiKey: (corvinaApiKey) => {
          set({ corvinaApiKey });
          const done = corvinaApiKey
            ? storeCredential('CORVINA_API_KEY', corvinaApiKey)
            : deleteCredential('CORVINA_API_KEY');
          void Promise.resolve(done).catch(persistFailure('CORVINA_API_KEY'));
        },

        addProviderKey: (provider, key) => {
          const others = get().providerKeys.filter((entry) => entry.provider !== provider);
          set({ providerKeys: [...others, { provider, key, active: true, keyPrefix: keyPrefixOf(key) }] });
          writeProviderVault(provider, key, true);
          inBackground(async () => {
            const created = await createRemoteProviderKey(provider, key);
            if (!created) await updateRemoteProviderKey(provider, { key, active: true });
          });
        },
        removeProviderKey: (provider) => {
          set({ providerKeys: get().providerKeys.filter((entry) => entry.provider !== provider) });
          writeProviderVault(provider, '', false);
          inBackground(() => deleteRemoteProviderKey(provider));
        },
        updateProviderKey: (provider, key) => {
          const entry = get().providerKeys.find((e) => e.provider === provider);
          if (entry) {
            set({
              providerKeys: get().providerKeys.map((e) =>
                e.provider === provider ? { ...e, key, keyPrefix: keyPrefixOf(key) } : e,
              ),
            });
          }
          writeProviderVault(provider, key, entry?.active ?? true);
          inBackground(() => updateRemoteProviderKey(provider, { key }));
        },
        toggleProviderKeyActive: (provider) => {
          const entry = get().providerKeys.find((e) => e.provider === provider);
          if (!entry) return;
          const active = !entry.active;
          set({ providerKeys: get().providerKeys.map((e) => (e.provider === provider ? { ...e, active } : e)) });
          if (entry.key) writeProviderVault(provider, entry.key, active);
          inBackground(() => updateRemoteProviderKey(provider, { active }));
        },

        syncProviderKeysFromQuarn: async () => {
          const remote = await fetchRemoteProviderKeys();
          if (!remote) return false;
          const remoteProviders = new Set(remote.map((entry) => entry.provider));
          const localAtStart = get().providerKeys;

          // Keys the account does not know yet are created there, one after another.
          const created = new Map<string, ProviderKey>();
          for (const local of localAtStart) {
            if (remoteProviders.has(local.provider) || !local.key) continue;
            const answer = await createRemoteProviderKey(local.provider, local.key).catch(() => null);
            created.set(local.provider, {
              ...local,
              keyPrefix: answer?.keyPrefix || keyPrefixOf(local.key),
              lastTestedAt: answer?.lastTestedAt ?? null,
              lastTestStatus: answer?.lastTestStatus ?? null,
              syncedFromRemote: Boolean(answer),
            });
          }

          // Merged against the list as it is now, so a key action taken meanwhile is not lost.
          const current = get().providerKeys;
          const localKeyOf = (provider: string) => current.find((e) => e.provider === provider)?.key ?? '';
          const next: ProviderKey[] = remote.map((entry) => ({
            provider: entry.provider,
            key: localKeyOf(entry.provider),
            active: entry.active,
            keyPrefix: entry.keyPrefix,
            lastTestedAt: entry.lastTestedAt,
            lastTestStatus: entry.lastTestStatus,
            syncedFromRemote: true,
          }));
          for (const local of current) {
            if (remoteProviders.has(local.provider) || !local.key) continue;
            const done = created.get(local.provider);
            if (done) next.push(done.key === local.key ? { ...done, active: local.active } : local);
            else next.push(local);
          }
          set({ providerKeys: next });
          return true;
        },
      }),
      options,
    ),
  );
}

export type SettingsStore = ReturnType<typeof createSettingsStore>;

// The window's store: a view hook (`useSettingsStore(selector)`) that is also the plain store for other code.
export const useSettingsStore: SettingsStore = createSettingsStore();

// Re-reads the saved copy whenever another window changes it (or clears the whole storage).
export function followSettingsFromOtherWindows(store: SettingsStore = useSettingsStore): () => void {
  const onStorage = (event: StorageEvent) => {
    if (event.key === null || event.key.startsWith(SETTINGS_STORAGE_KEY)) void store.persist.rehydrate();
  };
  window.addEventListener('storage', onStorage);
  return () => window.removeEventListener('storage', onStorage);
}

interface StoredProviderKey {
  key: string;
  active: boolean;
}

export function decodeStoredProviderKey(value: string): StoredProviderKey | null {
  if (!value) return null;
  if (value.startsWith('{')) {
    try {
      const parsed: unknown = JSON.parse(value);
      if (isPlainObject(parsed)) {
        const key = typeof parsed.k === 'string' ? parsed.k : '';
        const active = typeof parsed.a === 'boolean' ? parsed.a : true;
        return key ? { key, active } : null;
      }
    } catch {
      // Not JSON: a bare key that happens to begin with a brace.
    }
  }
  return { key: value, active: true };
}

// Loads the proxy key and the two vault-held provider keys into the store.
export async function hydrateSecretsFromKeychain(store: SettingsStore = useSettingsStore): Promise<void> {
  try {
    const [corvinaApiKey, anthropic, openai] = await Promise.all([
      getCredentialOrEmpty('CORVINA_API_KEY'),
      getCredentialOrEmpty('PROVIDER_API_KEY_ANTHROPIC'),
      getCredentialOrEmpty('PROVIDER_API_KEY_OPENAI'),
    ]);
    const providerKeys: ProviderKey[] = [];
    for (const [provider, value] of [
      ['anthropic', anthropic],
      ['openai', openai],
    ] as const) {
      const decoded = decodeStoredProviderKey(value);
      if (decoded) providerKeys.push({ provider, key: decoded.key, active: decoded.active });
    }
    store.setState({ corvinaApiKey, providerKeys });
  } catch (error) {
    console.error('[settingsStore] Failed to hydrate secrets from keychain:', error);
  }
}

// The web base: scheme and host of the auth base, read from the store at every call.
export function getWebBase(store: SettingsStore = useSettingsStore): string {
  return webBaseOf(store.getState().authUrl);
}

// Opens an address, or a path of the web site, in the user's browser.
export async function openExternalLink(target: string, store: SettingsStore = useSettingsStore): Promise<void> {
  const webBase = getWebBase(store);
  const resolved = resolveLinkTarget(target, webBase);
  if (!resolved.ok) {
    if (resolved.reason === 'scheme') console.warn('[urls] refusing to open unsafe URL scheme:', target.slice(0, 60));
    else console.warn('[urls] refusing to open a path outside the web site:', target.slice(0, 60));
    return;
  }
  const { language, theme } = store.getState();
  const address = decorateLink(resolved.url, webBase, language, theme);
  try {
    await invoke('plugin:shell|open', { path: address });
  } catch {
    window.open(address, '_blank', 'noopener,noreferrer');
  }
}
