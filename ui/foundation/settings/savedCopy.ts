// The saved copy of the settings in local storage: which fields it holds, how an older copy is brought
// up to date, and a storage that never throws on writing.
import type { PersistStorage, StorageValue } from 'zustand/middleware';
import { DEFAULT_PROXY_BASE } from '../serviceAddresses';
import type { SettingsFields } from './store';
import { isObject } from '../json';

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
  'creditBalanceKnown',
  'bonusRemainingUsd',
  'totalAvailableUsd',
  'welcomeBackPending',
  'isQuarnReachable',
  'language',
] as const satisfies readonly (keyof SettingsFields)[];

export type Saved = Record<string, unknown>;

// Brings a saved state of another version to the current one.
export function migrateSettings(persisted: unknown, version: number): Saved {
  try {
    if (!isObject(persisted)) {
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
export function savedPart(state: object): Saved {
  const out: Saved = {};
  for (const [key, value] of Object.entries(state)) {
    if (typeof value === 'function') continue;
    if ((UNSAVED_FIELDS as readonly string[]).includes(key)) continue;
    out[key] = value;
  }
  return out;
}

// Local storage that never throws on writing: without it the store simply works in memory.
export function settingsStorage(getStorage: () => Storage): PersistStorage<Saved> {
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
