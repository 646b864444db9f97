// The models service layer against the stand-in of the maker's services: the fake host's
// `http_request` goes over HTTPS to the stand-in, as the program's bridge would.
import { request } from 'node:https';
import type { ApiRequest, ApiResponse } from '../host';
import { openTestWindow, type TestWindow } from '../foundation/testWindow';
// @ts-expect-error the stand-in's helper is plain JavaScript
import { startStandIn } from '../../e2e/lib/standin.mjs';

interface StandIn {
  port: number;
  caPem: string;
  state: { identity: { mintHandoff(): string } };
  catalog(change?: { version?: number }): Promise<unknown>;
  log(
    since?: number,
  ): Promise<
    { seq: number; host: string; method: string; path: string; headers: Record<string, string>; body?: unknown }[]
  >;
  close(): Promise<void>;
}

const account = vi.hoisted(() => ({ token: null as string | null }));
vi.mock('../account', async (original) => ({
  ...(await original<object>()),
  getAccessToken: async () => account.token,
}));

let standIn: StandIn;
let win: TestWindow;

function forward(s: StandIn, req: ApiRequest): Promise<ApiResponse> {
  const url = new URL(req.url);
  return new Promise((resolve, reject) => {
    const outgoing = request(
      {
        host: '127.0.0.1',
        port: s.port,
        servername: url.hostname,
        ca: s.caPem,
        method: req.method,
        path: url.pathname + url.search,
        headers: { ...req.headers, host: url.host },
      },
      (res) => {
        let body = '';
        res.setEncoding('utf8');
        res.on('data', (d) => (body += d));
        res.on('end', () => {
          const headers: Record<string, string> = {};
          for (const [name, value] of Object.entries(res.headers)) headers[name] = String(value);
          resolve({ status: res.statusCode ?? 0, body, headers });
        });
      },
    );
    outgoing.on('error', (e) => reject(`Request failed: ${e.message}`));
    outgoing.end(req.body ?? undefined);
  });
}

async function newWindow(): Promise<TestWindow> {
  const next = await openTestWindow(win?.dir);
  next.host.scriptHttp((req) => forward(standIn, req));
  return next;
}

beforeAll(async () => {
  standIn = (await startStandIn()) as StandIn;
  win = await newWindow();
  const exchanged = await forward(standIn, {
    url: 'https://tamrik.no/api/desktop/token-exchange',
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ code: standIn.state.identity.mintHandoff() }),
  });
  account.token = (JSON.parse(exchanged.body) as { access_token: string }).access_token;
}, 60_000);

afterAll(async () => {
  win.dispose();
  await standIn.close();
});

vi.setConfig({ testTimeout: 60_000 });
// The stand-in and the outbox answer slowly on a loaded machine.
const patiently = { timeout: 15_000, interval: 100 };

it('loads the catalogue models and the allowed list, and a star survives a new window', async () => {
  const { useModelStore } = await import('./modelStore');
  const { useSettingsStore } = await import('../foundation/settingsStore');
  useSettingsStore.getState().setCreditBalance(10);
  await useModelStore.getState().loadModels();
  await useModelStore.getState().loadPreferences();
  await useModelStore.getState().loadAllowedModels();
  const models = useModelStore.getState().models;
  expect(models.length).toBeGreaterThan(0);
  const enabled = useModelStore
    .getState()
    .getDisplayableModels()
    .filter((m) => !m.disabledReason);
  expect(enabled.length).toBeGreaterThan(0);

  const star = enabled[enabled.length - 1].id;
  useModelStore.getState().setPreference(star, { isFavorite: true });
  await vi.waitFor(async () => {
    const puts = (await standIn.log()).filter((e) => e.method === 'PUT' && e.path === '/api/me/model-preferences');
    expect(puts).toHaveLength(1);
  }, patiently);

  win.sql.closeAll();
  win = await newWindow();
  const again = await import('./modelStore');
  const { pickerSections } = await import('./views/ModelPicker');
  await again.useModelStore.getState().loadModels();
  await again.useModelStore.getState().loadPreferences();
  const state = again.useModelStore.getState();
  expect(state.getPreference(star)?.isFavorite).toBe(true);
  const sections = pickerSections(state.getDisplayableModels(), state.preferences, Date.now());
  expect(sections.favorites.map((m) => m.id)).toEqual([star]);
});

it('reloads the allowed models and the catalogue when the catalogue version changes', async () => {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
  try {
    const poller = await import('./catalogVersionPoller');
    poller.startCatalogVersionPolling();
    await vi.waitFor(
      async () => expect((await standIn.log()).some((e) => e.path === '/api/catalog/v1/version')).toBe(true),
      patiently,
    );
    const mark = (await standIn.log()).at(-1)!.seq;
    await standIn.catalog({ version: 99 });
    await vi.advanceTimersByTimeAsync(30_000);
    await vi.waitFor(async () => {
      const after = (await standIn.log(mark)).filter((e) => e.seq > mark).map((e) => `${e.method} ${e.path}`);
      expect(after).toEqual(expect.arrayContaining(['GET /api/me/allowed-models', 'GET /api/catalog/v1/bootstrap']));
    }, patiently);
    poller.stopCatalogVersionPolling();
  } finally {
    vi.useRealTimers();
  }
});

it('sends a chat call through the proxy with the proxy headers and reads the answer', async () => {
  const { chatCompletion } = await import('./api');
  const keyAnswer = await forward(standIn, {
    url: 'https://tamrik.no/api/account/corvina-key?app=kvx',
    method: 'GET',
    headers: { Authorization: `Bearer ${account.token}`, Accept: 'application/json' },
    body: null,
  });
  const fields = JSON.parse(keyAnswer.body) as Record<string, unknown>;
  const proxyKey = String(fields.key ?? fields.apiKey ?? fields.corvinaKey ?? '');
  expect(proxyKey).not.toBe('');
  const mark = (await standIn.log()).at(-1)?.seq ?? 0;
  const result = await chatCompletion('https://api.tamrik.no', proxyKey, [{ role: 'user', content: 'hello' }], '');
  expect(result.status).toBe(200);
  expect(typeof result.data.choices?.[0]?.message?.content).toBe('string');
  const call = (await standIn.log(mark)).find((e) => e.path === '/v1/chat/completions')!;
  expect(call.host).toBe('api.tamrik.no');
  expect(call.headers['x-client-id']).toBe('kvx');
});

it('"Enable Corvina Proxy" reaches the account', async () => {
  const { installPorts } = await import('../frame');
  installPorts();
  const { useSettingsStore } = await import('../foundation/settingsStore');
  useSettingsStore.setState({ apiMode: 'own-key', useProxy: false });
  const { render, screen, fireEvent, cleanup } = await import('@testing-library/react');
  const { createElement } = await import('react');
  const { PriceMultiplierBar } = await import('./views/PriceMultiplierBar');
  const mark = (await standIn.log()).at(-1)?.seq ?? 0;
  render(createElement(PriceMultiplierBar));
  fireEvent.click(screen.getByRole('button', { name: 'Enable Corvina Proxy to save' }));
  await vi.waitFor(async () => {
    const put = (await standIn.log(mark)).find((e) => e.method === 'PUT' && e.path === '/api/me/api-settings');
    expect(put?.body).toMatchObject({ apiMode: 'corvina-credits' });
  }, patiently);
  expect(useSettingsStore.getState().apiMode).toBe('corvina-credits');
  cleanup();
});
