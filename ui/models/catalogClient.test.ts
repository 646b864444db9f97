import type { MockInstance } from 'vitest';
import { httpResponse } from '../host/fakeHost';
import type { ApiRequest, ApiResponse } from '../host';
import { openTestWindow, type TestWindow } from '../foundation/testWindow';
import type * as Catalog from './catalogClient';
import { BOOTSTRAP_URL, catalogFixture } from './testSupport';

let win: TestWindow;
let catalog: typeof Catalog;
let requests: ApiRequest[];
let respond: (req: ApiRequest) => ApiResponse;
let warn: MockInstance<typeof console.warn>;

beforeEach(async () => {
  // The web view's own request function is out of reach too when the host's call fails.
  vi.stubGlobal('fetch', async () => {
    throw new TypeError('Load failed');
  });
  vi.useFakeTimers({ toFake: ['Date'], now: new Date('2026-03-01T08:00:00Z') });
  win = await openTestWindow();
  respond = () => httpResponse(200, catalogFixture(), { etag: '"v1"' });
  requests = win.host.scriptHttp((req) => respond(req));
  catalog = await import('./catalogClient');
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  win.dispose();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const advance = (ms: number) => vi.setSystemTime(Date.now() + ms);
const warnings = () => warn.mock.calls.map((c) => String(c[0]));

describe('bootstrap address', () => {
  it.each([
    ['https://tamrik.no/api/auth', BOOTSTRAP_URL],
    ['https://tamrik.no/api/auth/', BOOTSTRAP_URL],
    ['https://example.test/custom', 'https://example.test/custom/bootstrap?app=kvx'],
    ['', BOOTSTRAP_URL],
  ])('auth base %j gives %s', async (authUrl, expected) => {
    const { useSettingsStore } = await import('../foundation/settingsStore');
    useSettingsStore.setState({ authUrl });
    await catalog.getCatalog();
    expect(requests[0].url).toBe(expected);
    expect(requests[0].headers).toEqual({ Accept: 'application/json' });
  });
});

describe('bootstrap outcomes', () => {
  const good = () => httpResponse(200, catalogFixture(), { etag: '"v1"' });
  // [case, answer with a cached entry, models after, entry time renewed, warning text]
  const table: [string, () => ApiResponse | never, string[] | null, boolean, string | null][] = [
    ['304 renews the entry', () => httpResponse(304), ['kestrel-1', 'claude-x', 'claude-zero', 'gpt-x'], true, null],
    [
      '500 keeps the entry',
      () => httpResponse(500),
      ['kestrel-1', 'claude-x', 'claude-zero', 'gpt-x'],
      false,
      '[catalog] bootstrap returned 500, keeping cache',
    ],
    [
      'a body that is not JSON',
      () => httpResponse(200, '<html>'),
      ['kestrel-1', 'claude-x', 'claude-zero', 'gpt-x'],
      false,
      '[catalog] bootstrap parse error, keeping cache:',
    ],
    [
      'missing defaults',
      () => httpResponse(200, { providers: [], models: [] }),
      ['kestrel-1', 'claude-x', 'claude-zero', 'gpt-x'],
      false,
      '[catalog] bootstrap parse error, keeping cache:',
    ],
    [
      'empty models',
      () => httpResponse(200, catalogFixture({ models: [] })),
      ['kestrel-1', 'claude-x', 'claude-zero', 'gpt-x'],
      true,
      '[catalog] bootstrap returned empty models array, keeping cache',
    ],
    [
      'a new catalogue',
      () => httpResponse(200, catalogFixture({ models: catalogFixture().models.slice(0, 1) })),
      ['kestrel-1'],
      true,
      null,
    ],
    [
      'no answer',
      () => {
        throw 'Request failed: refused (url: x, method: GET)';
      },
      ['kestrel-1', 'claude-x', 'claude-zero', 'gpt-x'],
      false,
      '[catalog] bootstrap network error:',
    ],
  ];

  it.each(table)('%s', async (_name, answer, models, renewed, warning) => {
    respond = good;
    await catalog.getCatalog();
    advance(900_000);
    respond = answer as () => ApiResponse;
    const got = await catalog.getCatalog();
    expect(requests[1].headers['If-None-Match']).toBe('"v1"');
    expect(got?.models.map((m) => m.id)).toEqual(models);
    if (warning) expect(warnings()).toEqual([warning]);
    else expect(warnings()).toEqual([]);
    if (warning?.includes('parse error') && _name === 'missing defaults') {
      expect(String(warn.mock.calls[0][1])).toContain('bootstrap response missing required fields');
    }
    // A renewed entry is fresh again; a kept one asks at the next look-up.
    respond = good;
    await catalog.getCatalog();
    expect(requests).toHaveLength(renewed ? 2 : 3);
  });

  it('304 without an entry gives null and the status warning', async () => {
    respond = () => httpResponse(304);
    expect(await catalog.getCatalog()).toBeNull();
    expect(warnings()).toEqual(['[catalog] bootstrap returned 304, keeping cache']);
  });

  it('an empty models array becomes the catalogue when there is none', async () => {
    respond = () => httpResponse(200, catalogFixture({ models: [] }));
    expect((await catalog.getCatalog())?.models).toEqual([]);
    expect(warnings()).toEqual([]);
  });

  it('asks nothing at 899,999 ms and sends If-None-Match at 900,000 ms', async () => {
    await catalog.getCatalog();
    advance(899_999);
    await catalog.getCatalog();
    expect(requests).toHaveLength(1);
    advance(1);
    respond = () => httpResponse(304);
    await catalog.getCatalog();
    expect(requests).toHaveLength(2);
    expect(requests[1].headers).toEqual({ Accept: 'application/json', 'If-None-Match': '"v1"' });
  });

  it('reads the entity tag under ETag too', async () => {
    respond = () => httpResponse(200, catalogFixture(), { ETag: '"cap"' });
    await catalog.getCatalog();
    advance(900_000);
    await catalog.getCatalog();
    expect(requests[1].headers['If-None-Match']).toBe('"cap"');
  });

  it('refresh asks unconditionally and, when unreachable, leaves no catalogue', async () => {
    await catalog.getCatalog();
    respond = () => {
      throw 'Request failed: down (url: x, method: GET)';
    };
    expect(await catalog.refresh()).toBeNull();
    expect(requests[1].headers['If-None-Match']).toBeUndefined();
    expect(await catalog.getModel('gpt-x')).toBeNull();
    expect(await catalog.getProviders()).toEqual([]);
  });

  it('answers the look-ups from the catalogue', async () => {
    expect(await catalog.getDefaultModelForProvider('anthropic')).toBe('claude-x');
    expect(await catalog.getDefaultModelForProvider('nobody')).toBeNull();
    expect(await catalog.getDefaultModelForProvider('constructor')).toBeNull();
    expect(await catalog.getProviderBaseURL('openai')).toBe('https://api.openai.com');
    expect(await catalog.getProviderBaseURL('nobody')).toBeNull();
    expect((await catalog.getCategories()).map((c) => c.code)).toEqual(['fast']);
    expect(requests).toHaveLength(1);
  });
});

describe('provider detection', () => {
  const providers = (list: Partial<Catalog.CatalogProvider>[]) =>
    list.map((p, i) => ({ id: `p${i}`, display_name: `P${i}`, api_base_url: 'https://x.test', ...p }));

  it.each([
    [
      'an expression of a later provider beats a prefix of an earlier one',
      [{ api_key_prefix: 'sk-' }, { api_key_regex: '^sk-ant-' }],
      'sk-ant-abc',
      'p1',
    ],
    ['of two matching prefixes the earlier wins', [{ api_key_prefix: 'sk' }, { api_key_prefix: 'sk-' }], 'sk-1', 'p0'],
    [
      'a pattern that does not compile is skipped',
      [{ api_key_regex: '([' }, { api_key_regex: 'xai-' }, { api_key_prefix: 'k' }],
      'key',
      'p2',
    ],
    ['a match anywhere counts unless anchored', [{ api_key_regex: 'abc' }], 'zzabczz', 'p0'],
    ['an anchored pattern must fit the start', [{ api_key_regex: '^abc' }], 'zzabc', null],
    ['no match gives null', [{ api_key_prefix: 'gsk_' }], 'other', null],
    ['an empty key gives null', [{ api_key_prefix: '' }], '', null],
  ])('%s', (_name, list, key, expected) => {
    expect(catalog.detectProviderIn(providers(list), key)).toBe(expected);
  });

  it('a catastrophic pattern answers at once', () => {
    const list = providers([{ api_key_regex: '^(a+)+$' }, { api_key_regex: '(x|x)*y' }]);
    const started = performance.now();
    expect(catalog.detectProviderIn(list, 'a'.repeat(500) + 'b')).toBeNull();
    expect(catalog.detectProviderIn(list, 'x'.repeat(5000))).toBeNull();
    expect(performance.now() - started).toBeLessThan(1000);
  });

  it('tests at most the first 512 characters against patterns', () => {
    const list = providers([{ api_key_regex: 'TAIL' }]);
    expect(catalog.detectProviderIn(list, 'a'.repeat(508) + 'TAIL')).toBe('p0');
    expect(catalog.detectProviderIn(list, 'a'.repeat(509) + 'TAIL')).toBeNull();
  });

  it('remembers 50 keys, least recently used out first, and warns once per new unknown key', async () => {
    expect(await catalog.detectProvider('sk-first')).toBe('openai');
    expect(await catalog.detectProvider('sk-first')).toBe('openai');
    expect(requests).toHaveLength(1);
    for (let i = 0; i < 50; i++) await catalog.detectProvider(`unknown-${i}`);
    expect(warnings().filter((w) => w.startsWith('[api] detectProvider'))).toHaveLength(50);
    // sk-first was pushed out by the 50th new key: it is consulted again, now against a catalogue
    // without providers, while the most recent key is still remembered.
    respond = () => httpResponse(200, catalogFixture({ providers: [] }));
    await catalog.refresh();
    expect(await catalog.detectProvider('sk-first')).toBeNull();
    expect(await catalog.detectProvider('unknown-49')).toBeNull();
    expect(warnings().filter((w) => w.startsWith('[api] detectProvider'))).toHaveLength(51);
  });

  it('a window that starts offline remembers a key as unrecognised', async () => {
    respond = () => {
      throw 'Request failed: offline (url: x, method: GET)';
    };
    expect(await catalog.detectProvider('sk-later')).toBeNull();
    respond = () => httpResponse(200, catalogFixture());
    expect(await catalog.detectProvider('sk-later')).toBeNull();
    expect(await catalog.getProviderBaseURL('openai')).toBe('https://api.openai.com');
    expect(await catalog.detectProvider('sk-later')).toBeNull();
  });
});
