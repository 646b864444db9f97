import { httpResponse } from '../host/fakeHost';
import type { ApiRequest, ApiResponse } from '../host';
import { openTestWindow, setUserId, type TestWindow } from './testWindow';
import type * as Sync from './apiSettingsSync';
import type { SettingsStore } from './settingsStore';

// What the account and the models hand over through the ports.
const handedOver = {
  token: 'tok' as string | null,
  tokenFailure: null as string | null,
  calls: [] as string[],
};

const ME = 'https://tamrik.no/api/me';

let win: TestWindow;
let sync: typeof Sync;
let store: SettingsStore;
let requests: ApiRequest[];
let respond: (req: ApiRequest) => ApiResponse;

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['Date'], now: new Date('2026-03-01T08:00:00Z') });
  win = await openTestWindow();
  sync = await import('./apiSettingsSync');
  store = (await import('./settingsStore')).useSettingsStore;
  // The ports as the frame installs them in every window, so a changed API mode is pushed; the
  // account and the models stand in.
  const ports = await import('./ports');
  ports.installAccessToken(async () => {
    if (handedOver.tokenFailure) throw new Error(handedOver.tokenFailure);
    return handedOver.token;
  });
  ports.installModelsReload(async () => void handedOver.calls.push('reloadModels'));
  ports.installSyncHooks({ cloudCopy: await import('./aiSync'), accountPush: sync });
  await (await import('./db')).getDb();
  setUserId(win.sql, 'u1');
  handedOver.token = 'tok';
  handedOver.tokenFailure = null;
  handedOver.calls = [];
  respond = (req) => (req.url === ME ? httpResponse(200, {}) : httpResponse(204));
  requests = win.host.scriptHttp((req) => respond(req));
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  win.dispose();
});

const meCalls = () => requests.filter((r) => r.url === ME);
const pushes = () =>
  requests.filter((r) => r.url !== ME).map((r) => ({ url: r.url, method: r.method, body: JSON.parse(r.body!) }));
const focus = () => window.dispatchEvent(new Event('focus'));
const advance = (ms: number) => vi.setSystemTime(Date.now() + ms);
// Lets focus-started reads and background pushes finish.
const settle = () => new Promise((resolve) => setTimeout(resolve, 20));

describe('reading /api/me', () => {
  it('sends an authorised GET on the web base', async () => {
    await sync.bootstrapApiSettings(true);
    expect(requests).toEqual([
      { url: ME, method: 'GET', headers: { Authorization: 'Bearer tok', Accept: 'application/json' }, body: null },
    ]);
  });

  it('asks nothing without a token', async () => {
    handedOver.token = null;
    await sync.bootstrapApiSettings(true);
    expect(requests).toEqual([]);
  });

  it('asks again on focus only 30 seconds after the last answer', async () => {
    const stop = sync.installApiSettingsFocusSync();
    focus();
    await settle();
    advance(10_000);
    focus();
    await settle();
    expect(meCalls()).toHaveLength(1);
    advance(21_000);
    focus();
    await settle();
    expect(meCalls()).toHaveLength(2);
    // Forced reads ignore the throttle.
    await sync.bootstrapApiSettings(true);
    expect(meCalls()).toHaveLength(3);
    stop();
    advance(60_000);
    focus();
    await settle();
    expect(meCalls()).toHaveLength(3);
  });

  it('throttles after a failing status, not after a failing call', async () => {
    respond = () => {
      throw 'Request failed: offline';
    };
    await sync.bootstrapApiSettings();
    expect(console.warn).toHaveBeenCalledWith('[apiSettingsSync] /api/me network error:', 'Request failed: offline');
    respond = () => httpResponse(502);
    await sync.bootstrapApiSettings();
    expect(console.warn).toHaveBeenCalledWith('[apiSettingsSync] /api/me returned 502');
    respond = () => httpResponse(200, { name: 'Kari' });
    await sync.bootstrapApiSettings();
    expect(requests).toHaveLength(2);
    expect(store.getState().userName).toBe('');
  });

  it.each([
    ['not JSON', '<html>'],
    ['a JSON text', '"me"'],
    ['an array', '[{"name":"Kari"}]'],
  ])('changes nothing for a body that is %s', async (_name, body) => {
    respond = () => httpResponse(200, body);
    const before = store.getState();
    await sync.bootstrapApiSettings(true);
    expect(store.getState()).toBe(before);
    expect(console.warn).not.toHaveBeenCalled();
  });
});

describe('adopting the account record', () => {
  it.each([
    // arranged store fields, account record, expected store fields
    ['no preferredCurrency', { currency: 'nok' }, {}, { currency: 'auto' }],
    ['a null currency', { currency: 'nok' }, { preferredCurrency: null }, { currency: 'auto' }],
    ['an empty currency', { currency: 'sek' }, { preferredCurrency: '' }, { currency: 'auto' }],
    ['pounds sterling', { currency: 'nok' }, { preferredCurrency: 'GBP' }, { currency: 'auto' }],
    ['a currency in lower case', { currency: 'auto' }, { preferredCurrency: 'eur' }, { currency: 'eur' }],
    ['a currency that is a number', { currency: 'nok' }, { preferredCurrency: 5 }, { currency: 'nok' }],
    ['culture de-DE', { language: 'nb' }, { preferredCulture: 'de-DE' }, { language: 'nb' }],
    ['culture nb-NO', {}, { preferredCulture: 'nb-NO' }, { language: 'nb' }],
    ['culture en', { language: 'nb' }, { preferredCulture: 'en' }, { language: 'en' }],
    ['theme light', {}, { preferredTheme: 'light' }, { theme: 'light' }],
    ['theme blue', {}, { preferredTheme: 'blue' }, { theme: 'dark' }],
    ['useProxy as text', {}, { useProxy: 'false' }, { useProxy: true }],
    ['apiMode unknown', {}, { apiMode: 'free' }, { apiMode: 'corvina-credits' }],
    [
      'agent fields',
      {},
      { isAgent: 'yes', ownAgentCode: '', agentApplicationStatus: 'approved' },
      { isAgent: false, ownAgentCode: null, agentApplicationStatus: 'approved' },
    ],
    [
      'credits with a balance only',
      { bonusRemainingUsd: 3, totalAvailableUsd: 9 },
      { credits: { balance: 12.5 } },
      { creditBalance: 12.5, totalAvailableUsd: 12.5, bonusRemainingUsd: 0 },
    ],
    [
      'credits with bonus and total',
      {},
      { credits: { balance: 10, bonusRemainingUsd: 2, totalAvailableUsd: 12, usdToNokRate: 10.4 } },
      { creditBalance: 10, bonusRemainingUsd: 2, totalAvailableUsd: 12, usdToNokRate: 10.4 },
    ],
    [
      'a discount of 0 with a snake-case 10',
      {},
      {
        enterpriseDiscountPct: 0,
        enterprise_discount_pct: 10,
        enterprise_discount_reason: 'Volume',
        enterpriseDiscountSetAt: 5,
      },
      { enterpriseDiscountPct: 10, enterpriseDiscountReason: 'Volume', enterpriseDiscountSetAt: null },
    ],
    [
      'no discount',
      { enterpriseDiscountPct: 15, enterpriseDiscountReason: 'Old', enterpriseDiscountSetAt: '2025-01-01' },
      {},
      { enterpriseDiscountPct: null, enterpriseDiscountReason: null, enterpriseDiscountSetAt: null },
    ],
    [
      'an empty e-mail and a name',
      { userEmail: 'old@x.no' },
      { email: '', name: 'Kari' },
      { userEmail: 'old@x.no', userName: 'Kari' },
    ],
  ])('%s', async (_name, arranged, record, expected) => {
    store.setState(arranged as object);
    respond = (req) => (req.url === ME ? httpResponse(200, record) : httpResponse(204));
    await sync.bootstrapApiSettings(true);
    expect(store.getState()).toMatchObject(expected);
    // None of these pushes anything back from this module.
    expect(pushes()).toEqual([]);
  });

  it('leaves a setting whose change is still queued, and takes it once the change is sent or given up', async () => {
    const account = {
      apiMode: 'own-key',
      useProxy: false,
      preferredTheme: 'light',
      preferredCulture: 'nb-NO',
      preferredCurrency: 'EUR',
    };
    respond = (req) => (req.url === ME ? httpResponse(200, account) : httpResponse(503));
    const local = {
      apiMode: 'corvina-credits',
      useProxy: true,
      theme: 'dark',
      language: 'en',
      currency: 'nok',
    } as const;
    store.setState(local);
    await sync.pushApiSettings({});
    await sync.pushTheme('dark');
    await sync.pushLanguage('en');
    await sync.pushCurrency('nok');
    // Another user's queued change does not hold this user's settings.
    const conn = win.sql.connection();
    conn.prepare("UPDATE outbox SET user_id = 'u2' WHERE kind = 'currency'").run();
    await sync.bootstrapApiSettings(true);
    expect(store.getState()).toMatchObject({ ...local, currency: 'eur' });

    conn.prepare("UPDATE outbox SET attempts = 6 WHERE kind IN ('theme', 'language')").run();
    conn.prepare("DELETE FROM outbox WHERE kind = 'api-settings'").run();
    await sync.bootstrapApiSettings(true);
    expect(store.getState()).toMatchObject({ apiMode: 'own-key', useProxy: false, theme: 'light', language: 'nb' });
  });

  it('renews the NOK rate time even when the rate is unchanged', async () => {
    respond = (req) => (req.url === ME ? httpResponse(200, { credits: { usdToNokRate: 9.25 } }) : httpResponse(204));
    await sync.bootstrapApiSettings(true);
    expect(store.getState().usdToNokRateFetchedAt).toBe('2026-03-01T08:00:00.000Z');
  });

  it('takes a new API mode, pushes it back with both values and reloads the models', async () => {
    respond = (req) =>
      req.url === ME ? httpResponse(200, { apiMode: 'own-key', useProxy: false }) : httpResponse(204);
    await sync.bootstrapApiSettings(true);
    expect(store.getState()).toMatchObject({ apiMode: 'own-key', useProxy: false });
    await vi.waitFor(() => expect(pushes()).toHaveLength(2));
    expect(pushes()).toEqual([
      { url: 'https://tamrik.no/api/me/api-settings', method: 'PUT', body: { apiMode: 'own-key', useProxy: false } },
      { url: 'https://tamrik.no/api/me/api-settings', method: 'PUT', body: { apiMode: 'own-key', useProxy: false } },
    ]);
    await vi.waitFor(() => expect(handedOver.calls).toEqual(['reloadModels']));
  });
});

describe('pushes', () => {
  it.each([
    ['pushTheme', (s: typeof Sync) => s.pushTheme('light'), '/api/me/theme', { theme: 'light' }],
    ['pushLanguage nb', (s: typeof Sync) => s.pushLanguage('nb'), '/api/me/culture', { culture: 'nb-NO' }],
    ['pushLanguage en', (s: typeof Sync) => s.pushLanguage('en'), '/api/me/culture', { culture: 'en-US' }],
    ['pushCurrency auto', (s: typeof Sync) => s.pushCurrency('auto'), '/api/me/currency', { currency: 'AUTO' }],
    ['pushCurrency nok', (s: typeof Sync) => s.pushCurrency('nok'), '/api/me/currency', { currency: 'NOK' }],
    [
      'pushApiSettings',
      (s: typeof Sync) => s.pushApiSettings({ useProxy: false }),
      '/api/me/api-settings',
      { apiMode: 'corvina-credits', useProxy: false },
    ],
  ])('%s sends its body at once', async (_name, act, path, body) => {
    await act(sync);
    expect(pushes()).toEqual([{ url: `https://tamrik.no${path}`, method: 'PUT', body }]);
  });

  it('catches a failing token read in the pushes and the focus watcher, with a warning', async () => {
    const unhandled: unknown[] = [];
    const onUnhandled = (reason: unknown) => unhandled.push(reason);
    process.on('unhandledRejection', onUnhandled);
    handedOver.tokenFailure = 'Failed to read credential: locked';
    try {
      await expect(sync.pushTheme('light')).resolves.toBeUndefined();
      await expect(sync.pushApiSettings({ useProxy: false })).resolves.toBeUndefined();
      const remove = sync.installApiSettingsFocusSync(store);
      focus();
      await settle();
      remove();
      expect(unhandled).toEqual([]);
      expect(requests).toEqual([]);
      expect(console.warn).toHaveBeenCalledWith('[apiSettingsSync] theme push failed:', expect.any(Error));
      expect(console.warn).toHaveBeenCalledWith(
        '[apiSettingsSync] reading the access token failed:',
        expect.any(Error),
      );
    } finally {
      process.off('unhandledRejection', onUnhandled);
    }
  });

  it('sends and queues nothing without a token', async () => {
    handedOver.token = null;
    await sync.pushTheme('light');
    await sync.pushApiSettings({ apiMode: 'own-key' });
    expect(requests).toEqual([]);
    expect(win.sql.connection().prepare('SELECT COUNT(*) AS n FROM outbox').get()).toEqual({ n: 0 });
  });

  it('keeps only the newest theme change queued while the service answers 503', async () => {
    respond = () => httpResponse(503);
    await sync.pushTheme('light');
    await sync.pushTheme('dark');
    const rows = win.sql.connection().prepare('SELECT kind, dedupe_key, body FROM outbox').all();
    expect(rows).toEqual([{ kind: 'theme', dedupe_key: 'theme', body: '{"theme":"dark"}' }]);
  });

  it('never loses a queued API mode to a later proxy change', async () => {
    respond = () => httpResponse(503);
    const queued = () => win.sql.connection().prepare('SELECT kind, body FROM outbox').all();
    store.getState().setApiMode('own-key');
    await vi.waitFor(() => expect(queued()).toHaveLength(1));
    store.getState().setUseProxy(false);
    await vi.waitFor(() =>
      expect(queued()).toEqual([{ kind: 'api-settings', body: '{"apiMode":"own-key","useProxy":false}' }]),
    );
  });
});
