// The user's settings and the signed-in account's figures. The saved part lives in local storage
// (shared by both windows); secrets live only in the credential vault and in memory. The store is
// assembled under `settings/`, one module per concern; this entry gathers the names every caller uses.
export {
  createSettingsStore,
  defaultSettings,
  followSettingsFromOtherWindows,
  hydrateSecretsFromKeychain,
  useSettingsStore,
  type SettingsActions,
  type SettingsFields,
  type SettingsState,
  type SettingsStore,
} from './settings/store';
export { migrateSettings, SETTINGS_STORAGE_KEY, SETTINGS_VERSION, UNSAVED_FIELDS } from './settings/savedCopy';
export type { ApiMode, CurrencyChoice, Language, SyncFrequency, Theme } from './settings/preferences';
export { DEFAULT_USD_RATES, type AgentApplicationStatus, type LowBalanceLevel } from './settings/account';
export type { BuyCreditsReason, RateLimitInfo, SidebarGroup } from './settings/chrome';
export { decodeStoredProviderKey, type ProviderKey } from './settings/providerKeys';
export { getWebBase, openExternalLink } from './urls';
