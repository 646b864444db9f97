import type { MockInstance } from 'vitest';
import { httpResponse } from '../host/fakeHost';
import type { ApiRequest, ApiResponse } from '../host';
import { openTestWindow, type TestWindow } from '../foundation/testWindow';
import type * as Api from './api';
import { BOOTSTRAP_URL, catalogFixture } from './testSupport';

const account = vi.hoisted(() => ({ token: 'access-1' as string | null }));
vi.mock('../account', async (original) => ({
  ...(await original<object>()),
  getAccessToken: async () => account.token,
}));

let win: TestWindow;
let api: typeof Api;
let calls: ApiRequest[];
let catalogAnswer: () => ApiResponse;
let chatAnswer: (req: ApiRequest) => ApiResponse;
let warn: MockInstance<typeof console.warn>;

beforeEach(async () => {
  win = await openTestWindow();
  account.token = 'access-1';
  catalogAnswer = () => httpResponse(200, catalogFixture());
  chatAnswer = () => httpResponse(200, { id: 'c1', choices: [{ message: { role: 'assistant', content: 'hi' } }] });
  calls = [];
  win.host.scriptHttp((req) => {
    if (req.url === BOOTSTRAP_URL) return catalogAnswer();
    calls.push(req);
    return chatAnswer(req);
  });
  api = await import('./api');
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  win.dispose();
  vi.restoreAllMocks();
});

const USER = [{ role: 'user' as const, content: 'hello' }];
const TOOLS = [{ type: 'function', function: { name: 'f' } }];

describe('route of chatCompletion', () => {
  // [case, base, key, model, where it goes, protocol, model sent, authorisation]
  it.each([
    [
      'a proxy base takes any key to the proxy with its default model',
      'https://api.tamrik.no',
      'sk-ant-x',
      '',
      'https://api.tamrik.no/v1/chat/completions',
      'kestrel-1',
      { 'X-Corvina-Key': 'sk-ant-x', Authorization: 'Bearer access-1', 'X-Client-Id': 'kvx' },
    ],
    [
      'a subdomain of the proxy counts',
      'https://eu.api.tamrik.no',
      'k',
      'm',
      'https://eu.api.tamrik.no/v1/chat/completions',
      'm',
      { 'X-Corvina-Key': 'k', Authorization: 'Bearer access-1', 'X-Client-Id': 'kvx' },
    ],
    [
      'an empty base with a proxy key goes to the catalogue base of the proxy',
      '',
      'cvk-1',
      '',
      'https://api.tamrik.no/v1/chat/completions',
      'kestrel-1',
      { 'X-Corvina-Key': 'cvk-1', Authorization: 'Bearer access-1', 'X-Client-Id': 'kvx' },
    ],
    [
      'a text merely containing the proxy domain is not the proxy',
      'https://evil.test/api.tamrik.no',
      'sk-1',
      'gpt-x',
      'https://evil.test/api.tamrik.no/v1/chat/completions',
      'gpt-x',
      { Authorization: 'Bearer sk-1' },
    ],
    [
      'plain http on the proxy host is not the proxy',
      'http://api.tamrik.no',
      'sk-1',
      'gpt-x',
      'http://api.tamrik.no/v1/chat/completions',
      'gpt-x',
      { Authorization: 'Bearer sk-1' },
    ],
    [
      'the OpenAI base with an OpenAI key',
      'https://api.openai.com',
      'sk-1',
      '',
      'https://api.openai.com/v1/chat/completions',
      'gpt-x',
      { Authorization: 'Bearer sk-1' },
    ],
    [
      'another base stays in use',
      'https://gateway.test',
      'sk-ant-1',
      'claude-x',
      'https://gateway.test/v1/messages',
      'claude-x',
      { 'x-api-key': 'sk-ant-1' },
    ],
    [
      'the OpenAI base with an Anthropic key goes to Anthropic',
      'https://api.openai.com',
      'sk-ant-1',
      '',
      'https://api.anthropic.com/v1/messages',
      'claude-x',
      { 'x-api-key': 'sk-ant-1' },
    ],
  ])('%s', async (_name, base, key, model, url, modelSent, auth) => {
    await api.chatCompletion(base, key, USER, model);
    expect(calls).toHaveLength(1);
    expect(calls[0].url).toBe(url);
    expect(calls[0].method).toBe('POST');
    expect(JSON.parse(calls[0].body!).model).toBe(modelSent);
    expect(calls[0].headers).toMatchObject(auth);
  });

  it('a proxy key whose catalogue base is not the proxy gets a plain bearer header', async () => {
    catalogAnswer = () => {
      const c = catalogFixture();
      c.providers[0].api_base_url = 'https://corvina-mirror.test';
      return httpResponse(200, c);
    };
    await api.chatCompletion('', 'cvk-1', USER, '');
    expect(calls[0].url).toBe('https://corvina-mirror.test/v1/chat/completions');
    expect(calls[0].headers).toEqual({ 'Content-Type': 'application/json', Authorization: 'Bearer cvk-1' });
  });

  it.each([
    [
      'an unknown key',
      '',
      'zzz',
      'm',
      'Unable to detect provider from API key — set provider manually in Settings → Providers.',
      (c: ReturnType<typeof catalogFixture>) => c,
    ],
    [
      'no default model',
      '',
      'sk-1',
      '',
      'No default model in catalog for provider "openai" — pick a model manually.',
      (c: ReturnType<typeof catalogFixture>) => ({ ...c, defaults: {} }),
    ],
    [
      'no proxy base',
      '',
      'cvk-1',
      'm',
      'Corvina proxy URL not in catalog and no baseURL provided.',
      (c: ReturnType<typeof catalogFixture>) => ({
        ...c,
        providers: c.providers.map((p) => (p.id === 'corvina' ? { ...p, api_base_url: '' } : p)),
      }),
    ],
    [
      'no provider base',
      '',
      'sk-ant-1',
      'm',
      'No base URL in catalog for provider "anthropic".',
      (c: ReturnType<typeof catalogFixture>) => ({
        ...c,
        providers: c.providers.map((p) => (p.id === 'anthropic' ? { ...p, api_base_url: '' } : p)),
      }),
    ],
  ])('fails before any request for %s', async (_name, base, key, model, message, shape) => {
    catalogAnswer = () => httpResponse(200, shape(catalogFixture()));
    await expect(api.chatCompletion(base, key, USER, model)).rejects.toThrow(message);
    expect(calls).toEqual([]);
  });

  it('merges extra headers without regard to letter case and sends tools only when there are some', async () => {
    await api.chatCompletion(
      'https://api.tamrik.no',
      'k',
      USER,
      'm',
      { authorization: 'Bearer mine', 'X-Extra': '1' },
      TOOLS,
    );
    expect(calls[0].headers).toEqual({
      'Content-Type': 'application/json',
      'X-Corvina-Key': 'k',
      authorization: 'Bearer mine',
      'X-Client-Id': 'kvx',
      'X-Extra': '1',
    });
    expect(Object.keys(JSON.parse(calls[0].body!))).toEqual(['model', 'messages', 'tools', 'tool_choice']);
    await api.chatCompletion('https://api.tamrik.no', 'k', USER, 'm', {}, []);
    expect(Object.keys(JSON.parse(calls[1].body!))).toEqual(['model', 'messages']);
  });

  it('without an access token the proxy gets the key alone, with a warning', async () => {
    account.token = null;
    await api.chatCompletion('https://api.tamrik.no', 'k', USER, 'm');
    expect(calls[0].headers).toEqual({ 'Content-Type': 'application/json', Authorization: 'Bearer k' });
    expect(warn).toHaveBeenCalledWith(
      '[api] buildCorvinaProxyHeaders: no OIDC token, falling back to legacy single-key auth',
    );
  });

  it('gives an error status with its headers instead of throwing', async () => {
    chatAnswer = () => httpResponse(402, { error: { message: 'no credits' } }, { 'retry-after': '5' });
    const result = await api.chatCompletion('https://api.tamrik.no', 'k', USER, 'm');
    expect(result).toEqual({
      data: { error: { message: 'no credits' } },
      headers: { 'retry-after': '5' },
      status: 402,
    });
  });
});

describe('messages route', () => {
  const SYSTEMS = [
    { role: 'system' as const, content: 'prompt' },
    { role: 'user' as const, content: 'q' },
    { role: 'system' as const, content: 'pinned document' },
    { role: 'assistant' as const, content: 'a' },
  ];

  it('sends model, max_tokens, messages, system in this order, every system message joined', async () => {
    await api.chatCompletion('', 'sk-ant-1', SYSTEMS, 'claude-x', { 'X-Trace': 't' }, TOOLS);
    const body = JSON.parse(calls[0].body!);
    expect(Object.keys(body)).toEqual(['model', 'max_tokens', 'messages', 'system']);
    expect(body).toEqual({
      model: 'claude-x',
      max_tokens: 8192,
      messages: [
        { role: 'user', content: 'q' },
        { role: 'assistant', content: 'a' },
      ],
      system: 'prompt\n\npinned document',
    });
    expect(calls[0].headers).toEqual({
      'Content-Type': 'application/json',
      'x-api-key': 'sk-ant-1',
      'anthropic-version': '2023-06-01',
      'X-Trace': 't',
    });
  });

  it.each([
    ['a limit of 0', 'claude-zero'],
    ['a model missing from the catalogue', 'claude-unknown'],
  ])('sends 4096 for %s', async (_name, model) => {
    await api.chatCompletion('', 'sk-ant-1', USER, model);
    expect(JSON.parse(calls[0].body!)).toEqual({ model, max_tokens: 4096, messages: USER });
  });

  it('maps an answer and an error answer to the chat-completions shape', async () => {
    chatAnswer = () =>
      httpResponse(200, {
        id: 'm1',
        content: [{ type: 'text', text: 'hej' }],
        stop_reason: 'end_turn',
        usage: { input_tokens: 3, output_tokens: 4 },
      });
    expect((await api.chatCompletion('', 'sk-ant-1', USER, 'claude-x')).data).toEqual({
      id: 'm1',
      choices: [{ message: { role: 'assistant', content: 'hej' }, finish_reason: 'end_turn' }],
      usage: { prompt_tokens: 3, completion_tokens: 4, total_tokens: 7 },
    });
    chatAnswer = () => httpResponse(400, { type: 'error', error: { type: 'invalid_request_error', message: 'bad' } });
    const failed = await api.chatCompletion('', 'sk-ant-1', USER, 'claude-x');
    expect(failed.status).toBe(400);
    expect(failed.data).toEqual({
      id: '',
      choices: [],
      usage: { prompt_tokens: 0, completion_tokens: 0, total_tokens: 0 },
      error: { type: 'invalid_request_error', message: 'bad' },
    });
  });
});

describe('parseJsonOrError', () => {
  const page = `<html><body><h1>Bad gateway</h1>${'x'.repeat(300)}</body></html>`;
  it.each([
    ['JSON is returned parsed', '{"a":1}', 500, { a: 1 }],
    [
      'an HTML 502 page loses its tags after the cut to 200',
      page,
      502,
      {
        error: {
          message: `HTTP 502: ${page
            .slice(0, 200)
            .replace(/<[^>]*>/g, '')
            .trim()}`,
        },
      },
    ],
    ['an empty 500', '', 500, { error: { message: 'HTTP 500: Server error' } }],
    ['tags only', '<p></p>  ', 404, { error: { message: 'HTTP 404: Server error' } }],
    [
      'a 200 that is not JSON',
      'plain text '.repeat(20),
      200,
      { error: { message: `Unexpected response (not JSON): ${'plain text '.repeat(20).slice(0, 100)}` } },
    ],
  ])('%s', (_name, body, status, expected) => {
    expect(api.parseJsonOrError(body, status)).toEqual(expected);
  });

  it('keeps exactly the text between tags', () => {
    expect(api.parseJsonOrError('<h1>Bad</h1> <b>gateway</b>', 502)).toEqual({
      error: { message: 'HTTP 502: Bad gateway' },
    });
  });
});

describe('system prompt', () => {
  it('is byte-exact in both languages and English for anything but nb', async () => {
    const { buildKvxSystemPrompt } = await import('./systemPrompt');
    const en = buildKvxSystemPrompt('en');
    expect(en).toBe(
      'You are running inside Corvina (KVX) — a desktop client from Tamrik AS for LLM conversations.\n' +
        'When the user mentions these terms, they refer to KVX-specific concepts (not generic algorithms or standards):\n' +
        '- **QVS** = Veyra: Tamrik\u2019s trust-verification system that scores AI responses (confidence, alignment, sources).\n' +
        '- **KESTREL** = Tamrik\u2019s compression engine that typically cuts token usage 60-90% via O(1) memory and context recall.\n' +
        '- **Corvina** / **Tamrik** = the company and SaaS platform.\n' +
        '- **KVX** = this desktop app (Corvina).\n' +
        'If an acronym is ambiguous and the context is KVX, pick the KVX meaning. Answer in English unless the user switches language.',
    );
    expect(buildKvxSystemPrompt('nb')).toBe(
      'Du kjører inne i Corvina (KVX) \u2014 en skrivebordsklient fra Tamrik AS for LLM-samtaler.\n' +
        'Når brukeren nevner disse begrepene, referer de til KVX-spesifikke konsepter (ikke vanlige algoritmer eller standarder):\n' +
        '- **QVS** = Veyra: Tamrik sitt tillitsverifiseringssystem som scorer AI-svar (confidence, alignment, kilder).\n' +
        '- **KESTREL** = Tamrik sin komprimeringsmotor som typisk reduserer token-forbruk 60-90% via O(1)-minnehåndtering og kontekst-recall.\n' +
        '- **Corvina** / **Tamrik** = selskapet og SaaS-platformen.\n' +
        '- **KVX** = denne skrivebordsappen (Corvina).\n' +
        'Hvis en forkortelse er tvetydig og konteksten er KVX, velg KVX-betydningen. Svar alltid på norsk med mindre brukeren bytter språk.',
    );
    for (const other of ['', 'NB', 'no', 'sv']) expect(buildKvxSystemPrompt(other)).toBe(en);
  });
});
