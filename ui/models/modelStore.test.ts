import type { MockInstance } from 'vitest';
import { httpResponse } from '../host/fakeHost';
import type { ApiRequest, ApiResponse } from '../host';
import { openTestWindow, type TestWindow } from '../foundation/testWindow';
import type * as Store from './modelStore';
import { BOOTSTRAP_URL, catalogFixture, model, router, type Routes } from './testSupport';

const account = vi.hoisted(() => ({ token: 'tok' as string | null }));
vi.mock('../account', async (original) => ({
  ...(await original<object>()),
  getAccessToken: async () => account.token,
}));

const PREFS = 'https://tamrik.no/api/me/model-preferences';

let win: TestWindow;
let store: typeof Store;
let requests: ApiRequest[];
let routes: Routes;
let warn: MockInstance<typeof console.warn>;

beforeEach(async () => {
  win = await openTestWindow();
  account.token = 'tok';
  routes = { [`GET ${BOOTSTRAP_URL}`]: () => httpResponse(200, catalogFixture()) };
  requests = win.host.scriptHttp((req) => router(routes)(req));
  store = await import('./modelStore');
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  win.dispose();
  vi.restoreAllMocks();
});

const state = () => store.useModelStore.getState();

describe('loadModels', () => {
  it('fills from the catalogue and saves it; a later start shows the saved rows before the catalogue answers', async () => {
    const c = catalogFixture();
    c.models.push(model('orphan', 'ghost', { is_deprecated: true }));
    routes[`GET ${BOOTSTRAP_URL}`] = () => httpResponse(200, c);
    await state().loadModels();
    expect(state().isLoaded).toBe(true);
    expect(state().models.map((m) => m.id)).toEqual(['kestrel-1', 'claude-x', 'claude-zero', 'gpt-x', 'orphan']);
    expect(state().models[4]).toEqual({
      id: 'orphan',
      name: 'ORPHAN',
      provider: 'ghost',
      providerKey: 'ghost',
      inputPricePer1k: 0.001,
      outputPricePer1k: 0.002,
      available: false,
      categories: ['fast'],
      tier: 'fast',
      contextWindow: 128000,
    });

    // Next start, catalogue unreachable: the database rows, ordered by provider then name.
    const dir = win.dir;
    win.sql.closeAll();
    win = await openTestWindow(dir);
    routes = {};
    requests = win.host.scriptHttp(() => {
      throw 'Request failed: offline';
    });
    vi.stubGlobal('fetch', async () => {
      throw new TypeError('offline');
    });
    store = await import('./modelStore');
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await state().loadModels();
    vi.unstubAllGlobals();
    expect(state().models.map((m) => [m.provider, m.name])).toEqual([
      ['Anthropic', 'CLAUDE-X'],
      ['Anthropic', 'CLAUDE-ZERO'],
      ['Corvina', 'Kestrel One'],
      ['OpenAI', 'GPT-X'],
      ['ghost', 'ORPHAN'],
    ]);
    expect(state().models.find((m) => m.id === 'orphan')).toEqual({
      id: 'orphan',
      name: 'ORPHAN',
      provider: 'ghost',
      providerKey: 'ghost',
      inputPricePer1k: 0.001,
      outputPricePer1k: 0.002,
      available: false,
    });
    expect(state().lastFetched).toMatch(/^\d{4}-/);
  });

  it('an empty database and an unreachable catalogue give no models, loaded', async () => {
    routes = {};
    await state().loadModels();
    expect(state()).toMatchObject({ models: [], isLoaded: true });
  });
});

describe('preferences', () => {
  it('reads the list leniently', async () => {
    routes[`GET ${PREFS}?app=kvx`] = () =>
      httpResponse(200, {
        preferences: [
          { model_id: '', is_hidden: true },
          { modelId: 'a', is_hidden: 'true', isFavorite: true, sort_order: '3', lastUsedUtc: '2026-01-01T00:00:00Z' },
          { model_id: 'b', sortOrder: 2, last_used_utc: 5 },
          'junk',
        ],
      });
    await state().loadPreferences();
    expect(state().preferences).toEqual([
      { modelId: 'a', isHidden: false, isFavorite: true, sortOrder: null, lastUsedUtc: '2026-01-01T00:00:00Z' },
      { modelId: 'b', isHidden: false, isFavorite: false, sortOrder: 2, lastUsedUtc: null },
    ]);
  });

  it.each([
    ['404', () => httpResponse(404), []],
    ['500', () => httpResponse(500), ['[modelPreferences] load returned 500']],
    ['not a list', () => httpResponse(200, { preferences: {} }), []],
  ] as [string, () => ApiResponse, string[]][])('loads nothing on %s', async (_n, answer, warned) => {
    routes[`GET ${PREFS}?app=kvx`] = answer;
    await state().loadPreferences();
    expect(state().preferences).toEqual([]);
    expect(warn.mock.calls.map((c) => c[0])).toEqual(warned);
  });

  it('a new favourite is appended and sent once, without the last use', async () => {
    const puts: unknown[] = [];
    routes[`PUT ${PREFS}`] = (req) => {
      puts.push(JSON.parse(req.body!));
      return httpResponse(204);
    };
    state().setPreference('gpt-x', { isFavorite: true });
    expect(state().preferences).toEqual([
      { modelId: 'gpt-x', isHidden: false, isFavorite: true, sortOrder: null, lastUsedUtc: null },
    ]);
    await vi.waitFor(() => expect(puts).toHaveLength(1));
    expect(puts[0]).toEqual({ app: 'kvx', preferences: [{ model_id: 'gpt-x', is_hidden: false, is_favorite: true }] });
    const put = requests.find((r) => r.method === 'PUT')!;
    expect(put.headers).toEqual({
      Authorization: 'Bearer tok',
      'Content-Type': 'application/json',
      Accept: 'application/json',
    });
  });

  it('a quick star and unstar ends as the user left it', async () => {
    const puts: unknown[] = [];
    let release: () => void = () => {};
    routes[`PUT ${PREFS}`] = async (req) => {
      puts.push(JSON.parse(req.body!).preferences[0]);
      if (puts.length === 1) await new Promise<void>((r) => (release = r));
      return httpResponse(204);
    };
    state().setPreference('m', { isFavorite: true });
    await vi.waitFor(() => expect(puts).toHaveLength(1));
    state().setPreference('m', { isFavorite: false });
    state().setPreference('m', { isHidden: true });
    release();
    await vi.waitFor(() => expect(puts).toHaveLength(2));
    await new Promise((r) => setTimeout(r, 20));
    expect(puts).toEqual([
      { model_id: 'm', is_hidden: false, is_favorite: true },
      { model_id: 'm', is_hidden: true, is_favorite: false },
    ]);
  });

  it('warns on a refused write and sends nothing without a token', async () => {
    routes[`PUT ${PREFS}`] = () => httpResponse(404);
    state().setPreference('x', { sortOrder: 4 });
    await vi.waitFor(() =>
      expect(warn).toHaveBeenCalledWith('[modelPreferences] PUT 404 — Quarn endpoint not deployed yet'),
    );
    account.token = null;
    const before = requests.length;
    state().setPreference('y', { isHidden: true });
    const { touchModel } = await import('./modelPreferences');
    await touchModel('y');
    await new Promise((r) => setTimeout(r, 10));
    expect(requests).toHaveLength(before);
  });

  it('touch posts the model and leaves the local last use alone', async () => {
    routes[`POST ${PREFS}/touch`] = () => httpResponse(500);
    const { touchModel } = await import('./modelPreferences');
    state().setPreference('t', {});
    await touchModel('t');
    const touch = requests.find((r) => r.url.endsWith('/touch'))!;
    expect(JSON.parse(touch.body!)).toEqual({ app: 'kvx', model_id: 't' });
    expect(warn).toHaveBeenCalledWith('[modelPreferences] touch returned 500');
    expect(state().getPreference('t')?.lastUsedUtc).toBeNull();
  });
});

describe('allowed models in the store', () => {
  it('sets lastFetched also when there is no answer, and the displayable list reads the cache', async () => {
    routes['GET https://tamrik.no/api/me/allowed-models?app=kvx'] = () =>
      httpResponse(200, { allowedModelIds: ['gpt-x'] });
    const { useSettingsStore } = await import('../foundation/settingsStore');
    useSettingsStore.getState().setCreditBalance(3);
    await state().loadModels();
    await state().loadAllowedModels();
    expect(state().lastFetched).not.toBeNull();
    expect(
      state()
        .getDisplayableModels()
        .filter((m) => !m.disabledReason)
        .map((m) => m.id),
    ).toEqual(['gpt-x']);
  });
});
