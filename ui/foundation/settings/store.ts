// The settings store of a window: one store with one saved copy, assembled from the slices of each
// concern (preferences, account figures, window chrome, keys).
import { create, type StoreApi } from 'zustand';
import { persist, type PersistOptions } from 'zustand/middleware';
import { accountActions, accountDefaults, type AccountActions, type AccountFields } from './account';
import { chromeActions, chromeDefaults, type ChromeActions, type ChromeFields } from './chrome';
import { preferenceActions, preferenceDefaults, type PreferenceActions, type PreferenceFields } from './preferences';
import {
  hydrateSecretsInto,
  providerKeyActions,
  providerKeyDefaults,
  type ProviderKeyActions,
  type ProviderKeyFields,
} from './providerKeys';
import {
  migrateSettings,
  savedPart,
  settingsStorage,
  SETTINGS_STORAGE_KEY,
  SETTINGS_VERSION,
  type Saved,
} from './savedCopy';
import { isObject } from '../json';

export interface SettingsFields extends PreferenceFields, AccountFields, ChromeFields, ProviderKeyFields {}
export interface SettingsActions extends PreferenceActions, AccountActions, ChromeActions, ProviderKeyActions {}
export type SettingsState = SettingsFields & SettingsActions;

// What a slice gets to read and change the whole state.
export type SliceSet = StoreApi<SettingsState>['setState'];
export type SliceGet = StoreApi<SettingsState>['getState'];

export function defaultSettings(): SettingsFields {
  return { ...preferenceDefaults(), ...accountDefaults(), ...chromeDefaults(), ...providerKeyDefaults() };
}

// Each window builds its own store over the shared local storage; tests build several.
export function createSettingsStore(getStorage: () => Storage = () => window.localStorage) {
  const options: PersistOptions<SettingsState, Saved> = {
    name: SETTINGS_STORAGE_KEY,
    version: SETTINGS_VERSION,
    storage: settingsStorage(getStorage),
    partialize: savedPart,
    migrate: migrateSettings,
    merge: (persisted, current) => (isObject(persisted) ? { ...current, ...persisted } : current),
  };

  return create<SettingsState>()(
    persist(
      (set, get, api) => ({
        ...defaultSettings(),
        ...preferenceActions(set, get, api),
        ...accountActions(set, get),
        ...chromeActions(set, get),
        ...providerKeyActions(set, get),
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

// Loads the proxy key and the two vault-held provider keys into the store.
export async function hydrateSecretsFromKeychain(store: SettingsStore = useSettingsStore): Promise<void> {
  await hydrateSecretsInto(store);
}
