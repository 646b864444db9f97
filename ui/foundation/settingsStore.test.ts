import { installFakeHost, type FakeCredentialStore } from '../host/fakeHost';
import {
  createSettingsStore,
  defaultSettings,
  followSettingsFromOtherWindows,
  hydrateSecretsFromKeychain,
  SETTINGS_STORAGE_KEY,
  UNSAVED_FIELDS,
} from './settingsStore';
import { DEFAULT_PROXY_BASE } from './serviceAddresses';
import { installRemoteKeys } from './ports';

const remote = vi.hoisted(() => ({
  fetchRemoteProviderKeys: vi.fn(),
  createRemoteProviderKey: vi.fn(),
  updateRemoteProviderKey: vi.fn(),
  deleteRemoteProviderKey: vi.fn(),
}));
installRemoteKeys(remote);

const saved = () =>
  JSON.parse(localStorage.getItem(SETTINGS_STORAGE_KEY)!) as { state: Record<string, unknown>; version: number };
const arrange = (value: unknown) =>
  localStorage.setItem(SETTINGS_STORAGE_KEY, typeof value === 'string' ? value : JSON.stringify(value));

let vault: FakeCredentialStore;

beforeEach(() => {
  localStorage.clear();
  vault = installFakeHost().useCredentialStore();
  for (const fn of Object.values(remote)) fn.mockReset().mockResolvedValue(null);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => vi.restoreAllMocks());

describe('loading the saved copy', () => {
  it.each([
    {
      name: 'version 2 with secrets and language, without the API fields',
      stored: {
        state: {
          corvinaApiKey: 'sk-old',
          providerKeys: [{ provider: 'openai', key: 'sk-x' }],
          language: 'nb',
          theme: 'light',
        },
        version: 2,
      },
      expected: {
        theme: 'light',
        language: 'en',
        corvinaApiKey: '',
        providerKeys: [],
        apiMode: 'corvina-credits',
        useProxy: true,
        corvinaEndpoint: DEFAULT_PROXY_BASE,
      },
      savedBack: true,
    },
    {
      name: 'version 2 keeps API fields it holds',
      stored: {
        state: { apiMode: 'own-key', useProxy: false, corvinaEndpoint: 'https://api.tamrik.no/x' },
        version: 2,
      },
      expected: { apiMode: 'own-key', useProxy: false, corvinaEndpoint: 'https://api.tamrik.no/x' },
      savedBack: true,
    },
    {
      name: 'version 4 with a saved language',
      stored: { state: { language: 'nb', currency: 'nok' }, version: 4 },
      expected: { language: 'en', currency: 'nok' },
      savedBack: true,
    },
    {
      name: 'a null state',
      stored: { state: null, version: 3 },
      expected: {},
      savedBack: true,
      warning: '[settingsStore] migrate: persisted state is not an object, resetting',
    },
    {
      name: 'a future version passes through',
      stored: { state: { theme: 'light', language: 'nb', extraField: 7 }, version: 9 },
      expected: { theme: 'light', language: 'nb', extraField: 7 },
      savedBack: true,
    },
    {
      name: 'version 5 replaces whole maps and carries undeclared fields',
      stored: { state: { usdRates: { NOK: 10 }, sidebarGroupCollapsed: { tools: true }, extraField: 'x' }, version: 5 },
      expected: { usdRates: { NOK: 10 }, sidebarGroupCollapsed: { tools: true }, extraField: 'x' },
      savedBack: false,
    },
    {
      name: 'version 5 whose state is a text',
      stored: { state: 'abc', version: 5 },
      expected: {},
      savedBack: false,
    },
  ])('$name', ({ stored, expected, savedBack, warning }) => {
    arrange(stored);
    const store = createSettingsStore();
    // The first read already sees the saved values.
    expect(store.getState()).toMatchObject({ ...defaultSettings(), ...expected });
    if (savedBack) {
      expect(saved().version).toBe(5);
      for (const secret of ['corvinaApiKey', 'providerKeys', 'language'])
        expect(saved().state).not.toHaveProperty(secret);
    } else {
      expect(saved()).toEqual(stored);
    }
    if (warning) expect(console.warn).toHaveBeenCalledWith(warning);
  });

  it('keeps the defaults for text that is not JSON, and overwrites it at the next change', () => {
    arrange('{"state": {"theme": "light"');
    const store = createSettingsStore();
    expect(store.getState().theme).toBe('dark');
    expect(localStorage.getItem(SETTINGS_STORAGE_KEY)).toBe('{"state": {"theme": "light"');
    store.getState().setDemoMode(true);
    expect(saved().state.demoMode).toBe(true);
  });

  it('works in memory when local storage cannot be used', () => {
    const broken = {
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {
        throw new Error('denied');
      },
    } as unknown as Storage;
    const store = createSettingsStore(() => broken);
    store.getState().toggleTheme();
    expect(store.getState().theme).toBe('light');
  });
});

describe('the saved copy', () => {
  it('holds exactly the 30 saved fields, version 5, and never a secret', () => {
    const store = createSettingsStore();
    store.getState().setCorvinaApiKey('sk-proxy-secret');
    store.getState().addProviderKey('openai', 'sk-openai-secret');
    store.setState({ creditBalance: 12 });
    const text = localStorage.getItem(SETTINGS_STORAGE_KEY)!;
    expect(Object.keys(JSON.parse(text))).toEqual(['state', 'version']);
    const expectedFields = Object.keys(defaultSettings()).filter(
      (f) => !(UNSAVED_FIELDS as readonly string[]).includes(f),
    );
    expect(expectedFields).toHaveLength(30);
    expect(Object.keys(saved().state).sort()).toEqual(expectedFields.sort());
    expect(saved().version).toBe(5);
    expect(text).not.toContain('sk-proxy-secret');
    expect(text).not.toContain('sk-openai-secret');
  });

  it('is followed by a second window on the storage event, which keeps its unsaved fields', () => {
    const main = createSettingsStore();
    const quick = createSettingsStore();
    const stop = followSettingsFromOtherWindows(quick);
    quick.getState().setLanguage('nb');
    quick.getState().setCreditBalance(42);
    quick.setState({ corvinaApiKey: 'sk-in-memory' });

    main.getState().toggleTheme();
    main.getState().setCurrency('sek');
    expect(quick.getState().theme).toBe('dark');

    // Another key does not concern the settings.
    window.dispatchEvent(new StorageEvent('storage', { key: 'kvx_auth_expires_at' }));
    expect(quick.getState().theme).toBe('dark');

    window.dispatchEvent(new StorageEvent('storage', { key: SETTINGS_STORAGE_KEY }));
    expect(quick.getState()).toMatchObject({
      theme: 'light',
      currency: 'sek',
      language: 'nb',
      creditBalance: 42,
      corvinaApiKey: 'sk-in-memory',
    });

    // A cleared storage (no key) is re-read too; the current values then stand.
    main.getState().setShowSavingsBox(false);
    window.dispatchEvent(new StorageEvent('storage', { key: null }));
    expect(quick.getState().showSavingsBox).toBe(false);
    stop();
  });
});

describe('setters with rules', () => {
  it('ignores rates that are not finite and positive', () => {
    const store = createSettingsStore();
    for (const bad of [0, -1, Number.NaN, Number.POSITIVE_INFINITY]) store.getState().setUsdToNokRate(bad);
    expect(store.getState()).toMatchObject({ usdToNokRate: 9.25, usdToNokRateFetchedAt: null });
    expect(console.warn).toHaveBeenCalledWith('[settingsStore] setUsdToNokRate: ignoring invalid rate 0');
    store.getState().setUsdToNokRate(10.5);
    expect(store.getState().usdToNokRate).toBe(10.5);
    expect(Date.parse(store.getState().usdToNokRateFetchedAt!)).not.toBeNaN();
  });

  it('merges only usable rates, upper-casing their codes', () => {
    const store = createSettingsStore();
    store.getState().setUsdRates({ eur: 0.9, SEK: '9.9', DKK: 0 });
    expect(store.getState().usdRates).toEqual({ NOK: 9.25, SEK: 9.7, DKK: 6.55, EUR: 0.9 });
    const before = localStorage.getItem(SETTINGS_STORAGE_KEY);
    store.getState().setUsdRates({ NOK: -1 });
    expect(localStorage.getItem(SETTINGS_STORAGE_KEY)).toBe(before);
  });

  it.each([
    [
      'setShowBuyCreditsModal(true)',
      (s: ReturnType<typeof createSettingsStore>) => s.getState().setShowBuyCreditsModal(true),
      { showBuyCreditsModal: true, buyCreditsReason: 'userInitiated' },
    ],
    [
      'setShowBuyCreditsModal(false, lowBalance)',
      (s: ReturnType<typeof createSettingsStore>) => s.getState().setShowBuyCreditsModal(false, 'lowBalance'),
      { showBuyCreditsModal: false, buyCreditsReason: null },
    ],
    [
      'toggleSidebarGroup(tools)',
      (s: ReturnType<typeof createSettingsStore>) => s.getState().toggleSidebarGroup('tools'),
      { sidebarGroupCollapsed: { tools: true } },
    ],
    [
      'setAllSidebarGroupsCollapsed(false)',
      (s: ReturnType<typeof createSettingsStore>) => s.getState().setAllSidebarGroupsCollapsed(false),
      { sidebarGroupCollapsed: { tools: false, economy: false, reportsLogs: false } },
    ],
    [
      'toggleTheme twice',
      (s: ReturnType<typeof createSettingsStore>) => {
        s.getState().toggleTheme();
        s.getState().toggleTheme();
      },
      { theme: 'dark' },
    ],
    [
      'setEnterpriseDiscount(5)',
      (s: ReturnType<typeof createSettingsStore>) => s.getState().setEnterpriseDiscount(5),
      { enterpriseDiscountPct: 5, enterpriseDiscountReason: null, enterpriseDiscountSetAt: null },
    ],
    [
      'setAgentStatus',
      (s: ReturnType<typeof createSettingsStore>) => s.getState().setAgentStatus(true, 'AG1', 'approved'),
      { isAgent: true, ownAgentCode: 'AG1', agentApplicationStatus: 'approved' },
    ],
  ])('%s', (_name, act, expected) => {
    const store = createSettingsStore();
    act(store);
    expect(store.getState()).toMatchObject(expected);
  });

  it('stamps a rate-limit record and survives a restart with it', () => {
    vi.spyOn(Date, 'now').mockReturnValue(1_700_000_000_000);
    const store = createSettingsStore();
    store.getState().setRateLimitInfo({ retryAfterSec: 30 });
    expect(store.getState().rateLimitInfo).toEqual({ retryAfterSec: 30, setAt: 1_700_000_000_000 });
    expect(createSettingsStore().getState().rateLimitInfo).toEqual({ retryAfterSec: 30, setAt: 1_700_000_000_000 });
    store.getState().setRateLimitInfo(null);
    expect(store.getState().rateLimitInfo).toBeNull();
  });
});

describe('keys', () => {
  it('writes the proxy key to the vault and deletes it when emptied', async () => {
    const store = createSettingsStore();
    store.getState().setCorvinaApiKey('sk-proxy');
    await vi.waitFor(() => expect(vault.entries.get('CORVINA_API_KEY')).toBe('sk-proxy'));
    store.getState().setCorvinaApiKey('');
    await vi.waitFor(() => expect(vault.entries.has('CORVINA_API_KEY')).toBe(false));
  });

  it('keeps the change in memory when the vault write fails', async () => {
    vault.failing.push({ cmd: 'store_credential', key: 'CORVINA_API_KEY', text: 'Failed to store credential: locked' });
    const store = createSettingsStore();
    store.getState().setCorvinaApiKey('sk-proxy');
    expect(store.getState().corvinaApiKey).toBe('sk-proxy');
    await vi.waitFor(() =>
      expect(console.error).toHaveBeenCalledWith('[credentials] Failed to persist CORVINA_API_KEY:', expect.anything()),
    );
  });

  it('adds, replaces, updates, toggles and removes provider keys in memory, vault and account', async () => {
    remote.createRemoteProviderKey.mockResolvedValueOnce(null);
    const store = createSettingsStore();
    const { addProviderKey } = store.getState();

    addProviderKey('openai', 'sk-openai-1234');
    addProviderKey('google', 'AIza-google-key');
    addProviderKey('openai', 'sk-openai-5678');
    expect(store.getState().providerKeys).toEqual([
      { provider: 'google', key: 'AIza-google-key', active: true, keyPrefix: 'AIza-goo…' },
      { provider: 'openai', key: 'sk-openai-5678', active: true, keyPrefix: 'sk-opena…' },
    ]);
    await vi.waitFor(() =>
      expect(vault.entries.get('PROVIDER_API_KEY_OPENAI')).toBe('{"k":"sk-openai-5678","a":true}'),
    );
    // Only two providers have a vault entry.
    expect([...vault.entries.keys()]).toEqual(['PROVIDER_API_KEY_OPENAI']);
    // The first creation gave nothing, so the account entry is updated instead.
    await vi.waitFor(() =>
      expect(remote.updateRemoteProviderKey).toHaveBeenCalledWith('openai', { key: 'sk-openai-1234', active: true }),
    );

    store.getState().toggleProviderKeyActive('openai');
    await vi.waitFor(() =>
      expect(vault.entries.get('PROVIDER_API_KEY_OPENAI')).toBe('{"k":"sk-openai-5678","a":false}'),
    );
    expect(remote.updateRemoteProviderKey).toHaveBeenCalledWith('openai', { active: false });

    store.getState().updateProviderKey('openai', 'sk-openai-9999');
    expect(store.getState().providerKeys[1]).toMatchObject({
      key: 'sk-openai-9999',
      active: false,
      keyPrefix: 'sk-opena…',
    });
    await vi.waitFor(() =>
      expect(vault.entries.get('PROVIDER_API_KEY_OPENAI')).toBe('{"k":"sk-openai-9999","a":false}'),
    );

    store.getState().removeProviderKey('openai');
    expect(store.getState().providerKeys.map((k) => k.provider)).toEqual(['google']);
    await vi.waitFor(() => expect(vault.entries.has('PROVIDER_API_KEY_OPENAI')).toBe(false));
    expect(remote.deleteRemoteProviderKey).toHaveBeenCalledWith('openai');
  });

  it('writes the vault and the account when updating a provider without an entry', async () => {
    const store = createSettingsStore();
    store.getState().updateProviderKey('anthropic', 'sk-ant-1');
    expect(store.getState().providerKeys).toEqual([]);
    await vi.waitFor(() => expect(vault.entries.get('PROVIDER_API_KEY_ANTHROPIC')).toBe('{"k":"sk-ant-1","a":true}'));
    expect(remote.updateRemoteProviderKey).toHaveBeenCalledWith('anthropic', { key: 'sk-ant-1' });
  });

  it.each([
    [
      '{"k":"sk-ant","a":false}',
      'sk-o',
      [
        { provider: 'anthropic', key: 'sk-ant', active: false },
        { provider: 'openai', key: 'sk-o', active: true },
      ],
    ],
    ['{not json', '', [{ provider: 'anthropic', key: '{not json', active: true }]],
    ['{"k":5,"a":true}', '{"k":"sk-o","a":"yes"}', [{ provider: 'openai', key: 'sk-o', active: true }]],
    ['', '', []],
  ])('hydrates the vault values %j and %j', async (anthropic, openai, expected) => {
    vault.entries.set('CORVINA_API_KEY', 'sk-proxy');
    if (anthropic) vault.entries.set('PROVIDER_API_KEY_ANTHROPIC', anthropic);
    if (openai) vault.entries.set('PROVIDER_API_KEY_OPENAI', openai);
    const store = createSettingsStore();
    store.setState({ providerKeys: [{ provider: 'google', key: 'old', active: true }] });
    await hydrateSecretsFromKeychain(store);
    expect(store.getState().corvinaApiKey).toBe('sk-proxy');
    expect(store.getState().providerKeys).toEqual(expected);
  });

  it('hydrates empty values when the vault cannot be read', async () => {
    vault.failing.push({ cmd: 'get_credential', key: 'CORVINA_API_KEY', text: 'Failed to read credential: x' });
    const store = createSettingsStore();
    store.setState({ corvinaApiKey: 'held' });
    await hydrateSecretsFromKeychain(store);
    expect(store.getState().corvinaApiKey).toBe('');
  });
});

describe('syncProviderKeysFromQuarn', () => {
  const remoteKey = (provider: string, keyPrefix: string) => ({
    provider,
    keyPrefix,
    active: true,
    lastTestedAt: '2026-01-01T00:00:00Z',
    lastTestStatus: 'ok',
  });

  it('leaves the list alone when the account list is not available', async () => {
    const store = createSettingsStore();
    store.setState({ providerKeys: [{ provider: 'openai', key: 'sk-o', active: true }] });
    expect(await store.getState().syncProviderKeysFromQuarn()).toBe(false);
    expect(store.getState().providerKeys).toEqual([{ provider: 'openai', key: 'sk-o', active: true }]);
  });

  it('rebuilds the list from the account, creating local keys it lacks', async () => {
    remote.fetchRemoteProviderKeys.mockResolvedValue([remoteKey('google', 'AIza…'), remoteKey('openai', 'sk-o…')]);
    remote.createRemoteProviderKey.mockImplementation(async (provider: string) =>
      provider === 'anthropic' ? { ...remoteKey('anthropic', 'sk-ant-R…'), lastTestStatus: null } : null,
    );
    const store = createSettingsStore();
    store.setState({
      providerKeys: [
        { provider: 'openai', key: 'sk-o-local', active: false },
        { provider: 'anthropic', key: 'sk-ant-local', active: true },
        { provider: 'xai', key: 'xai-local-key', active: true },
        { provider: 'groq', key: '', active: true },
      ],
    });
    expect(await store.getState().syncProviderKeysFromQuarn()).toBe(true);
    expect(store.getState().providerKeys).toEqual([
      {
        provider: 'google',
        key: '',
        active: true,
        keyPrefix: 'AIza…',
        lastTestedAt: '2026-01-01T00:00:00Z',
        lastTestStatus: 'ok',
        syncedFromRemote: true,
      },
      {
        provider: 'openai',
        key: 'sk-o-local',
        active: true,
        keyPrefix: 'sk-o…',
        lastTestedAt: '2026-01-01T00:00:00Z',
        lastTestStatus: 'ok',
        syncedFromRemote: true,
      },
      {
        provider: 'anthropic',
        key: 'sk-ant-local',
        active: true,
        keyPrefix: 'sk-ant-R…',
        lastTestedAt: '2026-01-01T00:00:00Z',
        lastTestStatus: null,
        syncedFromRemote: true,
      },
      {
        provider: 'xai',
        key: 'xai-local-key',
        active: true,
        keyPrefix: 'xai-loca…',
        lastTestedAt: null,
        lastTestStatus: null,
        syncedFromRemote: false,
      },
    ]);
    expect(remote.createRemoteProviderKey.mock.calls).toEqual([
      ['anthropic', 'sk-ant-local'],
      ['xai', 'xai-local-key'],
    ]);
  });

  it('keeps a key added while it awaited', async () => {
    let answer!: (list: unknown) => void;
    remote.fetchRemoteProviderKeys.mockReturnValue(new Promise((resolve) => (answer = resolve)));
    const store = createSettingsStore();
    const sync = store.getState().syncProviderKeysFromQuarn();
    store.getState().addProviderKey('anthropic', 'sk-ant-new');
    answer([remoteKey('openai', 'sk-o…')]);
    await sync;
    expect(store.getState().providerKeys.map((k) => [k.provider, k.key])).toEqual([
      ['openai', ''],
      ['anthropic', 'sk-ant-new'],
    ]);
  });
});
