// The proxy key and the user's own provider keys: held in memory, written to the credential vault
// (anthropic and openai only) and mirrored to the account.
import { deleteCredential, getCredentialOrEmpty, storeCredential } from '../credentials';
import { getRemoteKeys } from '../ports';
import type { SettingsStore, SliceGet, SliceSet } from './store';

export interface ProviderKey {
  provider: string;
  key: string;
  active: boolean;
  keyPrefix?: string;
  lastTestedAt?: string | null;
  lastTestStatus?: string | null;
  syncedFromRemote?: boolean;
}

export interface ProviderKeyFields {
  corvinaApiKey: string;
  providerKeys: ProviderKey[];
}

// How a key action runs. The own-keys screen has already written the account and passes
// `accountWrite: false`, with `active` as the account's record says it now is.
export interface KeyChangeOptions {
  accountWrite?: boolean;
  active?: boolean;
}

export interface ProviderKeyActions {
  setCorvinaApiKey(key: string): void;
  addProviderKey(provider: string, key: string, options?: KeyChangeOptions): void;
  removeProviderKey(provider: string, options?: KeyChangeOptions): void;
  updateProviderKey(provider: string, key: string, options?: KeyChangeOptions): void;
  toggleProviderKeyActive(provider: string, options?: KeyChangeOptions): void;
  syncProviderKeysFromQuarn(): Promise<boolean>;
}

export function providerKeyDefaults(): ProviderKeyFields {
  return { corvinaApiKey: '', providerKeys: [] };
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
  const done = key ? storeCredential(credential, JSON.stringify({ k: key, a: active })) : deleteCredential(credential);
  void Promise.resolve(done).catch(persistFailure(credential));
}

function inBackground(work: () => Promise<unknown>): void {
  void Promise.resolve()
    .then(work)
    .catch(() => {
      // The next synchronisation of the provider keys reconciles the account.
    });
}

export function providerKeyActions(set: SliceSet, get: SliceGet): ProviderKeyActions {
  return {
    setCorvinaApiKey: (corvinaApiKey) => {
      set({ corvinaApiKey });
      const done = corvinaApiKey
        ? storeCredential('CORVINA_API_KEY', corvinaApiKey)
        : deleteCredential('CORVINA_API_KEY');
      void Promise.resolve(done).catch(persistFailure('CORVINA_API_KEY'));
    },

    addProviderKey: (provider, key, options = {}) => {
      const active = options.active ?? true;
      const others = get().providerKeys.filter((entry) => entry.provider !== provider);
      set({ providerKeys: [...others, { provider, key, active, keyPrefix: keyPrefixOf(key) }] });
      writeProviderVault(provider, key, active);
      if (options.accountWrite === false) return;
      inBackground(async () => {
        const created = await getRemoteKeys().createRemoteProviderKey(provider, key);
        if (!created) await getRemoteKeys().updateRemoteProviderKey(provider, { key, active: true });
      });
    },
    removeProviderKey: (provider, options = {}) => {
      set({ providerKeys: get().providerKeys.filter((entry) => entry.provider !== provider) });
      writeProviderVault(provider, '', false);
      if (options.accountWrite === false) return;
      inBackground(() => getRemoteKeys().deleteRemoteProviderKey(provider));
    },
    updateProviderKey: (provider, key, options = {}) => {
      const entry = get().providerKeys.find((e) => e.provider === provider);
      const active = options.active ?? entry?.active ?? true;
      if (entry) {
        set({
          providerKeys: get().providerKeys.map((e) =>
            e.provider === provider ? { ...e, key, keyPrefix: keyPrefixOf(key), active } : e,
          ),
        });
      }
      writeProviderVault(provider, key, active);
      if (options.accountWrite === false) return;
      inBackground(() => getRemoteKeys().updateRemoteProviderKey(provider, { key }));
    },
    toggleProviderKeyActive: (provider, options = {}) => {
      const entry = get().providerKeys.find((e) => e.provider === provider);
      if (!entry) return;
      const active = options.active ?? !entry.active;
      set({ providerKeys: get().providerKeys.map((e) => (e.provider === provider ? { ...e, active } : e)) });
      if (entry.key) writeProviderVault(provider, entry.key, active);
      if (options.accountWrite === false) return;
      inBackground(() => getRemoteKeys().updateRemoteProviderKey(provider, { active }));
    },

    syncProviderKeysFromQuarn: async () => {
      const remote = await getRemoteKeys().fetchRemoteProviderKeys();
      if (!remote) return false;
      const remoteProviders = new Set(remote.map((entry) => entry.provider));
      const localAtStart = get().providerKeys;

      // Keys the account does not know yet are created there, one after another.
      const created = new Map<string, ProviderKey>();
      for (const local of localAtStart) {
        if (remoteProviders.has(local.provider) || !local.key) continue;
        const answer = await getRemoteKeys()
          .createRemoteProviderKey(local.provider, local.key)
          .catch(() => null);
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
  };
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
      if (typeof parsed === 'object' && parsed !== null && !Array.isArray(parsed)) {
        const fields = parsed as Record<string, unknown>;
        const key = typeof fields.k === 'string' ? fields.k : '';
        const active = typeof fields.a === 'boolean' ? fields.a : true;
        return key ? { key, active } : null;
      }
    } catch {
      // Not JSON: a bare key that happens to begin with a brace.
    }
  }
  return { key: value, active: true };
}

// Loads the proxy key and the two vault-held provider keys into the store.
export async function hydrateSecretsInto(store: Pick<SettingsStore, 'setState'>): Promise<void> {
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
