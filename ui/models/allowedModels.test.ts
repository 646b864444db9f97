import type { MockInstance } from 'vitest';
import { httpResponse } from '../host/fakeHost';
import type { ApiRequest, ApiResponse } from '../host';
import { openTestWindow, type TestWindow } from '../foundation/testWindow';
import type * as Allowed from './allowedModels';
import type * as Providers from './providersApi';

const account = vi.hoisted(() => ({ token: 'tok' as string | null }));
vi.mock('../account', async (original) => ({
  ...(await original<object>()),
  getAccessToken: async () => account.token,
}));

let win: TestWindow;
let allowed: typeof Allowed;
let providers: typeof Providers;
let requests: ApiRequest[];
let respond: (req: ApiRequest) => ApiResponse;
let warn: MockInstance<typeof console.warn>;

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['Date'], now: new Date('2026-03-01T08:00:00Z') });
  win = await openTestWindow();
  account.token = 'tok';
  respond = () => httpResponse(200, { allowedModelIds: ['a'] });
  requests = win.host.scriptHttp((req) => respond(req));
  allowed = await import('./allowedModels');
  providers = await import('./providersApi');
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  vi.spyOn(console, 'debug').mockImplementation(() => {});
});

afterEach(() => {
  win.dispose();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const warnings = () => warn.mock.calls.map((c) => c.map(String).join(' '));
const available = (id: string) => ({ id, availableForUser: true, unavailableReason: null, isDeprecated: false });

describe('parseAllowedModels', () => {
  it.each([
    ['models empty', { models: [] }, { allowedModelIds: [], filteredBy: '', meta: {} }, []],
    [
      'id list drops non-texts',
      { allowedModelIds: ['a', 5], filtered_by: 'plan' },
      { allowedModelIds: ['a'], filteredBy: 'plan', meta: {} },
      [],
    ],
    [
      'camelCase filteredBy wins',
      { allowedModelIds: [], filteredBy: 'x', filtered_by: 'y' },
      { allowedModelIds: [], filteredBy: 'x', meta: {} },
      [],
    ],
    [
      'texts',
      { models: ['a', 'b'] },
      { allowedModelIds: ['a', 'b'], filteredBy: '', meta: { a: available('a'), b: available('b') } },
      [],
    ],
    [
      'mixed shapes',
      { models: ['a', { id: 'b', available_for_user: false, unavailable_reason: 'no_provider_key' }] },
      {
        allowedModelIds: ['a'],
        filteredBy: '',
        meta: {
          a: available('a'),
          b: { id: 'b', availableForUser: false, unavailableReason: 'no_provider_key', isDeprecated: false },
        },
      },
      ['[allowedModels] mixed element shapes; parsed 2/2'],
    ],
    [
      'other elements dropped',
      { models: ['a', 7, { name: 'x' }] },
      { allowedModelIds: ['a'], filteredBy: '', meta: { a: available('a') } },
      ['[allowedModels] mixed element shapes; parsed 1/3'],
    ],
    [
      'only booleans count',
      {
        models: [
          { id: 'a', availableForUser: 'false', is_deprecated: 1 },
          { id: 'd', isDeprecated: true, unavailableReason: '' },
        ],
      },
      {
        allowedModelIds: ['a', 'd'],
        filteredBy: '',
        meta: {
          a: available('a'),
          d: { id: 'd', availableForUser: true, unavailableReason: null, isDeprecated: true },
        },
      },
      [],
    ],
    ['neither list', { ids: ['a'] }, null, []],
  ])('%s', (_name, answer, expected, warned) => {
    expect(allowed.parseAllowedModels(answer)).toEqual(expected);
    expect(warnings()).toEqual(warned);
  });
});

describe('fetchAllowedModels', () => {
  it('sends nothing without a token', async () => {
    account.token = null;
    expect(await allowed.fetchAllowedModels()).toBeNull();
    expect(await providers.fetchAllowedModelsRich()).toBeNull();
    expect(requests).toEqual([]);
  });

  it('asks with the token, caches 300 s, and keeps a good result through later failures', async () => {
    expect(await allowed.fetchAllowedModels()).toEqual({ allowedModelIds: ['a'], filteredBy: '', meta: {} });
    expect(requests[0]).toEqual({
      url: 'https://tamrik.no/api/me/allowed-models?app=kvx',
      method: 'GET',
      headers: { Authorization: 'Bearer tok', Accept: 'application/json' },
      body: null,
    });
    vi.setSystemTime(Date.now() + 299_999);
    await allowed.fetchAllowedModels();
    expect(requests).toHaveLength(1);
    vi.setSystemTime(Date.now() + 1);
    for (const [answer, warned] of [
      [() => httpResponse(404), []],
      [() => httpResponse(500), ['[allowedModels] /api/me/allowed-models returned 500']],
      [() => httpResponse(200, 'nope'), ['[allowedModels] parse error, treating as no filter:']],
      [
        () => httpResponse(200, { x: 1 }),
        [
          '[allowedModels] no recognisable id field in response (expected allowedModelIds or models); treating as no filter',
        ],
      ],
    ] as [() => ApiResponse, string[]][]) {
      warn.mockClear();
      respond = answer;
      expect(await allowed.fetchAllowedModels()).toBeNull();
      expect(warnings().map((w) => w.split(' SyntaxError')[0])).toEqual(warned);
      expect(allowed.getCachedAllowedModels()?.allowedModelIds).toEqual(['a']);
    }
    allowed.invalidateAllowedModels();
    expect(allowed.getCachedAllowedModels()).toBeNull();
  });

  it('treats a failed command as no filter', async () => {
    respond = () => {
      throw 'Request failed: x';
    };
    expect(await allowed.fetchAllowedModels()).toBeNull();
    expect(warnings()).toEqual(['[allowedModels] fetch error: Request failed: x']);
  });
});

describe('rich list', () => {
  it('reads every field in either case, drops models without id or provider, and caches 30 s', async () => {
    respond = () =>
      httpResponse(200, {
        customer_type: 'api',
        useProxy: false,
        filteredBy: 'plan',
        models: [
          {
            id: 'm1',
            providerId: 'p',
            providerName: 'P',
            provider_type: 'tool',
            inputPricePer1kUsd: '0.5',
            supportsVision: 1,
          },
          { id: 'm2', provider_id: 'p', provider_type: 'aggregator', display_name: 'Two', sort_order: 2 },
          { id: 'm3' },
          'text',
        ],
      });
    const rich = await providers.fetchAllowedModelsRich();
    expect(rich).toMatchObject({ customer_type: 'api', use_proxy: false, filtered_by: 'plan', app: 'kvx', count: 2 });
    expect(rich!.models[0]).toEqual({
      id: 'm1',
      provider_id: 'p',
      provider_name: 'P',
      display_name: 'm1',
      description: '',
      input_price_per_1k_usd: 0.5,
      output_price_per_1k_usd: 0,
      max_context_tokens: 0,
      max_output_tokens: 0,
      tier: '',
      supports_streaming: false,
      supports_vision: true,
      supports_tool_use: false,
      sort_order: 0,
    });
    expect(rich!.models[1].provider_type).toBe('aggregator');
    vi.setSystemTime(Date.now() + 29_999);
    await providers.fetchAllowedModelsRich();
    expect(requests).toHaveLength(1);
    await providers.fetchAllowedModelsRich(true);
    expect(requests).toHaveLength(2);
  });

  it('gives null on a bad status without a warning and on a bad body with one', async () => {
    respond = () => httpResponse(500);
    expect(await providers.fetchAllowedModelsRich()).toBeNull();
    respond = () => httpResponse(200, '{');
    expect(await providers.fetchAllowedModelsRich()).toBeNull();
    expect(warnings()).toHaveLength(1);
    expect(warnings()[0]).toMatch(/^\[providersApi\] fetchAllowedModelsRich failed:/);
  });

  it('groups by provider, sorted by name, models by order then name', () => {
    const m = (
      id: string,
      provider_id: string,
      provider_name: string,
      sort_order = 0,
      provider_type?: Providers.ProviderType,
    ) => providers.readRichModel({ id, provider_id, provider_name, sort_order, provider_type, display_name: id });
    const groups = providers.groupByProvider([
      m('z', 'b', 'Beta', 1),
      m('y', 'a', ''),
      m('x', 'b', 'Beta', 1, 'llm'),
      m('w', 'b', 'Beta', 0),
    ]);
    expect(groups.map((g) => [g.provider_id, g.provider_name, g.type, g.models.map((x) => x.id)])).toEqual([
      ['a', 'a', undefined, ['y']],
      ['b', 'Beta', 'llm', ['w', 'x', 'z']],
    ]);
  });
});
