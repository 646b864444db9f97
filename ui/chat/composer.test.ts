import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openTestWindow, setUserId, type TestWindow } from '../foundation/testWindow';
import type { ApiRequest } from '../host';
import { httpResponse } from '../host/fakeHost';
import type { Message } from '../foundation/persistence';
import type { ComposerView, SaveNotice } from './composer';

// Each test opens a fresh window (modules, database); a loaded machine needs more than the default.
vi.setConfig({ testTimeout: 30_000 });

const PROXY_KEY = 'kvx_proxy_secret_42';
let win: TestWindow;
let warnings: string[];

beforeEach(async () => {
  // Provider detection falls back to the web view's own request function, which is offline here.
  vi.stubGlobal('fetch', async () => {
    throw new TypeError('Load failed');
  });
  win = await openTestWindow();
  await (await import('../foundation/db')).getDb();
  setUserId(win.sql, 'u1');
  warnings = [];
  vi.spyOn(console, 'warn').mockImplementation((...args) => void warnings.push(args.map(String).join(' ')));
  win.host.handle('abort_chat_stream', () => null);
  win.host.handle('fs_get_info', ({ path }) => ({
    path,
    exists: false,
    is_dir: false,
    is_file: false,
    size: 0,
    modified: null,
    readonly: false,
  }));
  win.host.handle('write_text_file_with_dirs', () => null);
});
afterEach(() => {
  vi.useRealTimers();
  win.dispose();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  vi.doUnmock('../host');
  vi.doUnmock('../billing');
});

const chunk = (text: string) => JSON.stringify({ choices: [{ delta: { content: text } }] });

interface Setup {
  canStream?: boolean;
  settings?: Record<string, unknown>;
}

async function open(setup: Setup = {}) {
  const { useSettingsStore } = await import('../foundation/settingsStore');
  useSettingsStore.setState({
    apiMode: 'corvina-credits',
    corvinaApiKey: PROXY_KEY,
    corvinaEndpoint: 'https://api.tamrik.no',
    ...setup.settings,
  });
  (await import('./testing/testModel')).offerTestModel();
  const { useChatStore } = await import('../foundation/chatStore');
  const { Composer } = await import('./composer');
  const { writesSettled } = await import('../foundation/writeChain');
  const notices: (SaveNotice | null)[] = [];
  const view: ComposerView & { overwriteAnswer: boolean; asked: string[] } = {
    overwriteAnswer: false,
    asked: [],
    clearInput() {},
    clearAttachedFiles() {},
    setSaveNotice: (n) => void notices.push(n),
    async confirmOverwrite(path) {
      view.asked.push(path);
      return view.overwriteAnswer;
    },
  };
  const composer = new Composer(() => setup.canStream ?? true);
  composer.attach(view);
  const saved = () =>
    win.sql.connection().prepare('SELECT * FROM messages ORDER BY ts, rowid').all() as Record<string, unknown>[];
  return { useChatStore, useSettingsStore, composer, view, notices, writesSettled, saved };
}

// Scripts the host's stream: `play` runs when the request arrives and may emit events; the call settles
// when `play` returns, after `chat-stream-done`.
function scriptStream(play: (emit: TestWindow['host']['emitFromHost'], req: ApiRequest) => Promise<void> | void) {
  const requests: ApiRequest[] = [];
  win.host.handle('stream_chat_request', async ({ req }) => {
    requests.push(req);
    await play(win.host.emitFromHost.bind(win.host), req);
    win.host.emitFromHost('chat-stream-done', null);
    return null;
  });
  return requests;
}

const answerOf = (rows: Record<string, unknown>[]) => rows.find((r) => r.role === 'assistant')!;

describe('a streamed answer', () => {
  it('shows "Hello" from two pieces, saves it with its metrics and leaves no listener behind', async () => {
    const s = await open();
    const requests = scriptStream((emit) => {
      emit('chat-stream-headers', {
        'x-corvina-tokens-saved': '120',
        'x-corvina-customer-charge-usd': '0.0042',
        'x-corvina-balance-after': '9.5',
        'x-corvina-memory-usage': '2048',
        'x-corvina-compression-ratio': '0.4',
        'x-corvina-mode': 'passive',
        'x-corvina-qvs-confidence': '88',
        'x-corvina-request-id': 'req-1',
      });
      emit('chat-stream-chunk', chunk('Hel'));
      emit('chat-stream-chunk', 'not json');
      emit('chat-stream-chunk', JSON.stringify({ choices: [{ delta: { role: 'assistant' } }] }));
      emit('chat-stream-chunk', chunk('lo'));
    });
    await s.composer.send('  Hi there  ');
    await s.writesSettled();

    const req = requests[0];
    expect(req.url).toBe('https://api.tamrik.no/v1/chat/completions');
    expect(req.headers).toMatchObject({
      'Content-Type': 'application/json',
      Authorization: `Bearer ${PROXY_KEY}`,
      'X-Corvina-Budget': '3',
      'X-Corvina-Conversation-Id': s.useChatStore.getState().activeConversationId,
    });
    expect(req.headers).not.toHaveProperty('X-Payment-Method');
    expect(req.headers).not.toHaveProperty('X-Corvina-Preserve-System');
    const body = JSON.parse(req.body!) as {
      model: string;
      messages: { role: string; content: string }[];
      stream: boolean;
    };
    expect(body).toMatchObject({ model: 'gpt-4o-mini', stream: true });
    expect(body.messages.map((m) => m.role)).toEqual(['system', 'user']);
    expect(body.messages[1].content).toBe('Hi there');

    const shown = s.useChatStore.getState().messages;
    expect(shown.map((m) => m.content)).toEqual(['Hi there', 'Hello']);
    expect(s.useChatStore.getState()).toMatchObject({ totalTokensSaved: 120, isLoading: false });
    expect(s.useChatStore.getState().memoryPoints).toEqual([{ turn: 2, memory: 2048, compressionRatio: 0.4 }]);
    expect(s.useSettingsStore.getState().creditBalance).toBe(9.5);
    expect(s.useChatStore.getState().conversations[0].title).toBe('Hi there');

    const answer = answerOf(s.saved());
    expect(answer).toMatchObject({
      content: 'Hello',
      tokens_saved: 120,
      customer_charge: 0.0042,
      balance_after: 9.5,
      compression_ratio: 0.4,
      mode: 'passive',
      first_turn: 1,
      request_id: 'req-1',
      model_used: 'gpt-4o-mini',
    });
    expect(JSON.parse(answer.qvs_data as string)).toMatchObject({ confidence: 88 });

    // Events after the end reach nobody.
    win.host.emitFromHost('chat-stream-chunk', chunk('late'));
    await new Promise((r) => setTimeout(r, 40));
    expect(s.useChatStore.getState().messages[1].content).toBe('Hello');
    // The key never reaches a log line.
    expect(warnings.join('\n')).not.toContain(PROXY_KEY);
  });

  it('Stop before the first piece saves "[Stopped]"', async () => {
    const s = await open();
    let release!: () => void;
    scriptStream(() => new Promise<void>((r) => (release = r)));
    win.host.handle('abort_chat_stream', () => {
      release();
      return null;
    });
    const sending = s.composer.send('Tell me a story');
    await vi.waitFor(() => expect(release).toBeTypeOf('function'));
    s.composer.stop();
    await sending;
    await s.writesSettled();
    expect(answerOf(s.saved()).content).toBe('[Stopped]');
    expect(win.host.calls.filter((c) => c.cmd === 'abort_chat_stream')).toHaveLength(1);
  });

  it('a conversation switch mid-stream saves the whole answer to its own conversation, totals untouched', async () => {
    const s = await open();
    let convId = '';
    scriptStream(async (emit) => {
      emit('chat-stream-chunk', chunk('First half, '));
      await new Promise((r) => setTimeout(r, 50));
      convId = s.useChatStore.getState().activeConversationId!;
      s.useChatStore.getState().setActiveConversation(null);
      emit('chat-stream-headers', { 'x-corvina-tokens-saved': '50', 'x-corvina-balance-after': '3' });
      emit('chat-stream-chunk', chunk('second half.'));
    });
    await s.composer.send('Question');
    await s.writesSettled();
    const answer = answerOf(s.saved());
    expect(answer).toMatchObject({ conv_id: convId, content: 'First half, second half.', tokens_saved: 50 });
    expect(s.useChatStore.getState().totalTokensSaved).toBe(0);
    expect(s.useSettingsStore.getState().creditBalance).not.toBe(3);
    expect(s.useChatStore.getState().messages).toEqual([]);
  });

  it.each([
    [
      '402 opens the credits dialog',
      '{"status":402,"body":"{}"}',
      'chat.insufficientBalance',
      { showBuyCreditsModal: true, buyCreditsReason: 'lowBalance' },
    ],
    [
      '429 shows the wait',
      '{"status":429,"body":"{\\"retry_after\\":7.2}"}',
      'rateLimit',
      { rateLimitInfo: expect.objectContaining({ retryAfterSec: 8 }) },
    ],
    ['any other status is classified', '{"status":500,"body":"upstream boom"}', 'apiError', {}],
  ])('%s', async (_name, payload, expectedKey, settingsAfter) => {
    const s = await open();
    const { translate } = await import('../foundation/i18n');
    scriptStream(async (emit) => {
      emit('chat-stream-chunk', chunk('partial answer'));
      // Revealed in full before the error arrives (an error drops what is still buffered).
      await vi.waitFor(() => expect(s.useChatStore.getState().messages[1]?.content).toBe('partial answer'));
      emit('chat-stream-error', payload);
    });
    await s.composer.send('Question');
    await s.writesSettled();
    const saved = answerOf(s.saved()).content as string;
    const expected =
      expectedKey === 'rateLimit'
        ? translate('en', 'rateLimit.body').replace('{seconds}', '8')
        : expectedKey === 'apiError'
          ? `partial answer${translate('en', 'chat.apiError')}: upstream boom`
          : translate('en', expectedKey);
    expect(saved).toBe(expected);
    expect(s.useChatStore.getState().messages[1].content).toBe(expected);
    expect(s.useSettingsStore.getState()).toMatchObject(settingsAfter);
  });

  it.each([
    {
      name: 'shown text, then the connection drops',
      before: 'revealed',
      detail: 'connection reset',
      kept: 'partial answer\n\nchatErrors.streamConnectionLost',
    },
    {
      name: 'text not shown yet, then the connection drops',
      before: 'buffered',
      detail: 'connection reset',
      kept: 'partial answer\n\nchatErrors.streamConnectionLost',
    },
    {
      name: 'the connection drops before any text',
      before: 'nothing',
      detail: 'reset',
      kept: 'chatErrors.streamConnectionLost',
    },
    {
      name: 'a line over the host limit is refused, not lost',
      before: 'revealed',
      detail: 'stream line longer than 4194304 bytes',
      kept: 'partial answer\n\nchat.apiError: stream line longer than 4194304 bytes',
    },
    {
      name: 'a line over the host limit before any text',
      before: 'nothing',
      detail: 'stream line longer than 4194304 bytes',
      kept: 'chat.apiError: stream line longer than 4194304 bytes',
    },
  ])('a broken stream keeps what arrived: $name', async ({ before, detail, kept }) => {
    const s = await open();
    const { translate } = await import('../foundation/i18n');
    scriptStream(async (emit) => {
      if (before !== 'nothing') emit('chat-stream-chunk', chunk('partial answer'));
      if (before === 'revealed')
        await vi.waitFor(() => expect(s.useChatStore.getState().messages[1]?.content).toBe('partial answer'));
      emit('chat-stream-error', JSON.stringify({ kind: 'stream_io', detail }));
    });
    await s.composer.send('Question');
    await s.writesSettled();
    const expected = kept.replace(/chatErrors\.streamConnectionLost|chat\.apiError/, (key) => translate('en', key));
    expect(answerOf(s.saved()).content).toBe(expected);
    expect(s.useChatStore.getState().messages[1].content).toBe(expected);
  });

  it('a 402 while another conversation is shown is saved but opens no dialog', async () => {
    const s = await open();
    scriptStream((emit) => {
      s.useChatStore.getState().setActiveConversation(null);
      emit('chat-stream-error', '{"status":402,"body":""}');
    });
    await s.composer.send('Question');
    await s.writesSettled();
    expect(answerOf(s.saved())).toMatchObject({ content: expect.stringContaining('credits'), tokens_saved: 0 });
    expect(s.useSettingsStore.getState().showBuyCreditsModal).toBe(false);
  });

  it('a refused request keeps the host message as the answer', async () => {
    const s = await open({
      settings: {
        apiMode: 'own-key',
        useProxy: false,
        providerKeys: [{ provider: 'x', key: 'zz-unknown', active: true, keyPrefix: 'zz' }],
      },
    });
    win.host.handle('stream_chat_request', ({ req }) => {
      throw `Refusing stream request to unapproved host: ${req.url}`;
    });
    await s.composer.send('Question');
    await s.writesSettled();
    expect(answerOf(s.saved()).content).toBe(
      '⚠️ API error: Refusing stream request to unapproved host: /v1/chat/completions',
    );
  });

  it('stops waiting after 120 s, asks the host to stop, and the next send waits for that call to settle', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
    const s = await open();
    let settleFirst!: () => void;
    const order: string[] = [];
    win.host.handle('stream_chat_request', async () => {
      order.push('request');
      if (order.length === 1) await new Promise<void>((r) => (settleFirst = r));
      win.host.emitFromHost('chat-stream-done', null);
      order.push('settled');
      return null;
    });
    win.host.handle('abort_chat_stream', () => {
      order.push('abort');
      return null;
    });
    const first = s.composer.send('Slow one');
    await vi.advanceTimersByTimeAsync(120_000);
    await first;
    const { translate } = await import('../foundation/i18n');
    expect(s.useChatStore.getState().messages[1].content).toBe(translate('en', 'chatErrors.streamTimeout'));
    expect(order).toEqual(['request', 'abort']);

    const second = s.composer.send('Next one');
    await vi.advanceTimersByTimeAsync(100);
    expect(order).toEqual(['request', 'abort']);
    settleFirst();
    await vi.advanceTimersByTimeAsync(100);
    await second;
    expect(order).toEqual(['request', 'abort', 'settled', 'request', 'settled']);
  });

  it('a time-out with text received but not yet shown keeps that text behind the time-out note', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
    const s = await open();
    win.host.handle('stream_chat_request', async () => {
      // Arrives a moment before the limit, too late for the typewriter's next step.
      await new Promise((r) => setTimeout(r, 120_000 - 4));
      win.host.emitFromHost('chat-stream-chunk', chunk('late words'));
      return null;
    });
    const sent = s.composer.send('Slow one');
    await vi.advanceTimersByTimeAsync(121_000);
    await sent;
    await s.writesSettled();
    const { translate } = await import('../foundation/i18n');
    const expected = `${translate('en', 'chatErrors.streamTimeout')}late words`;
    expect(s.useChatStore.getState().messages[1].content).toBe(expected);
    expect(answerOf(s.saved()).content).toBe(expected);
  });

  it('writes the answer to its local row while it grows, at most every 2 s, and copies it to the cloud once', async () => {
    const s = await open();
    const copied: Message[] = [];
    const { installSyncHooks } = await import('../foundation/ports');
    const noop = async () => {};
    installSyncHooks({
      cloudCopy: {
        syncCreateConversation: noop,
        syncConversationTitle: noop,
        syncDeleteConversation: noop,
        syncMessage: async (m) => void copied.push({ ...m }),
      },
      accountPush: { pushApiSettings: noop },
    });
    const stored = () => (answerOf(s.saved())?.content as string | undefined) ?? '';
    const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
    const rows: string[] = [];
    let finish!: () => void;
    scriptStream(async (emit) => {
      emit('chat-stream-chunk', chunk('first words '));
      // Shown at once, written within 2 s, not on every step of the typewriter.
      await sleep(1_000);
      rows.push(stored());
      await sleep(1_800);
      rows.push(stored());
      emit('chat-stream-chunk', chunk('more words '));
      await sleep(2_400);
      rows.push(stored());
      await new Promise<void>((r) => (finish = r));
    });
    const sent = s.composer.send('Question');
    await vi.waitFor(() => expect(finish).toBeTypeOf('function'), { timeout: 10_000 });
    expect(rows).toEqual(['', 'first words ', 'first words more words ']);
    expect(copied).toEqual([expect.objectContaining({ role: 'user' })]);
    finish();
    await sent;
    await s.writesSettled();
    expect(stored()).toBe('first words more words');
    expect(copied.map((m) => m.content)).toEqual(['Question', 'first words more words']);
  });

  it('a listener that cannot be registered stores the reason, not an empty answer', async () => {
    vi.doMock('../host', async (original) => {
      const real = await original<typeof import('../host')>();
      return {
        ...real,
        listen: (event: string, handler: never) =>
          event === 'chat-stream-error'
            ? Promise.reject(new Error('event bus gone'))
            : real.listen(event as never, handler),
      };
    });
    const s = await open();
    scriptStream(() => {});
    await s.composer.send('Question');
    await s.writesSettled();
    expect(answerOf(s.saved()).content).toBe('⚠️ API error: event bus gone');
    expect(win.host.calls.some((c) => c.cmd === 'stream_chat_request')).toBe(false);
  });

  it('a 401 naming the proxy key shows the renewal outcome but saves the first text', async () => {
    const s = await open();
    scriptStream((emit) =>
      emit('chat-stream-error', '{"status":401,"body":"{\\"error\\":\\"invalid_corvina_key\\"}"}'),
    );
    await s.composer.send('Question');
    await s.writesSettled();
    const { translate } = await import('../foundation/i18n');
    await vi.waitFor(() =>
      expect(s.useChatStore.getState().messages[1].content).toBe(translate('en', 'chat.corvinaKeyFetchFailed')),
    );
    expect(answerOf(s.saved()).content).toBe(translate('en', 'chat.refreshingCorvinaKey'));
    expect(s.useSettingsStore.getState().corvinaApiKey).toBe('');
    expect(warnings.join('\n')).not.toContain(PROXY_KEY);
  });
});

describe('before the request', () => {
  it.each([
    ['no proxy key', { corvinaApiKey: '' }, 'chat.noCorvinaKey'],
    ['own keys without any', { apiMode: 'own-key', useProxy: false, providerKeys: [] }, 'chat.noApiKey'],
  ])('%s ends the send with an explaining answer', async (_name, settings, key) => {
    const s = await open({ settings });
    await s.composer.send('Hello');
    await s.writesSettled();
    const { translate } = await import('../foundation/i18n');
    expect(s.saved().map((r) => [r.role, r.content])).toEqual([
      ['user', 'Hello'],
      ['assistant', translate('en', key)],
    ]);
    expect(s.useChatStore.getState().isLoading).toBe(false);
  });

  it('refuses a send while the credits dialog is shown', async () => {
    const s = await open({ settings: { showBuyCreditsModal: true } });
    expect(await s.composer.send('Hello')).toBe(false);
    expect(s.useChatStore.getState().conversations).toEqual([]);
  });

  it('folds attached files into the user message and renames a new-chat conversation by its first message', async () => {
    const s = await open();
    scriptStream(() => {});
    s.useChatStore.getState().addConversation({ id: 'c1', title: 'Ny samtale', createdAt: 'x', updatedAt: 'x' });
    s.useChatStore.getState().setActiveConversation('c1', { skipLoad: true });
    const typed = 'x'.repeat(41);
    await s.composer.send(typed, [
      { name: 'a`b\n.txt', content: 'one' },
      { name: 'two.md', content: 'two' },
    ]);
    const user = s.useChatStore.getState().messages[0];
    expect(user.content).toBe(
      '\n\n[File attached: a_b_.txt — read the content below and use it to answer]\n```\none\n```\n' +
        '\n\n[File attached: two.md — read the content below and use it to answer]\n```\ntwo\n```\n' +
        `\n${typed}`,
    );
    expect(s.useChatStore.getState().conversations[0]).toMatchObject({
      title: `${'x'.repeat(40)}...`,
      autoTitled: false,
    });
  });

  it('sends the whole history as held, earlier error answers included', async () => {
    const s = await open();
    const requests = scriptStream(() => {});
    const store = s.useChatStore.getState();
    store.addConversation({ id: 'c1', title: 't', createdAt: 'x', updatedAt: 'x' });
    store.setActiveConversation('c1', { skipLoad: true });
    const held: Message[] = [
      { id: 'u', convId: 'c1', role: 'user', content: 'q1', ts: '1', tokensSaved: 0, recallCount: 0 },
      {
        id: 'a',
        convId: 'c1',
        role: 'assistant',
        content: '⚠️ API error: boom',
        ts: '2',
        tokensSaved: 0,
        recallCount: 0,
      },
    ];
    store.setMessages(held);
    await s.composer.send('q2');
    const body = JSON.parse(requests[0].body!) as { messages: { role: string; content: string }[] };
    expect(body.messages.slice(1)).toEqual([
      { role: 'user', content: 'q1' },
      { role: 'assistant', content: '⚠️ API error: boom' },
      { role: 'user', content: 'q2' },
    ]);
  });
});

it('with a pinned document and an own-key customer: two system messages and both headers', async () => {
  vi.doMock('../billing', async (original) => ({
    ...(await original<object>()),
    getBillingSettings: async () => ({ customerType: 'api' }),
  }));
  const s = await open();
  const { setPinnedContextSource } = await import('./pinnedContext');
  setPinnedContextSource(() => 'Pinned facts');
  const requests = scriptStream(() => {});
  await s.composer.send('Question');
  const body = JSON.parse(requests[0].body!) as { messages: { role: string; content: string }[] };
  expect(body.messages.map((m) => m.role)).toEqual(['system', 'system', 'user']);
  expect(body.messages[1].content).toBe('Use the following reference documents as context:\n\nPinned facts');
  expect(requests[0].headers).toMatchObject({ 'X-Corvina-Preserve-System': '1', 'X-Payment-Method': 'own-key' });
});

it('the direct route sends the provider key alone, to the provider of the selected model', async () => {
  // The catalogue that tells providers from keys is not fetched here.
  vi.doMock('../models', async (original) => ({
    ...(await original<typeof import('../models')>()),
    detectProvider: async (key: string) => (key.startsWith('sk-ant') ? 'anthropic' : 'openai'),
    getProviderBaseURL: async (provider: string) => (provider === 'openai' ? 'https://api.openai.com' : null),
  }));
  const s = await open({
    settings: {
      apiMode: 'own-key',
      useProxy: false,
      providerKeys: [
        { provider: 'anthropic', key: 'sk-ant-other', active: true, keyPrefix: 'sk-ant' },
        { provider: 'openai', key: 'sk-openai-own', active: true, keyPrefix: 'sk-ope' },
      ],
    },
  });
  const requests = scriptStream((emit) => emit('chat-stream-headers', { 'x-corvina-tokens-saved': '99' }));
  await s.composer.send('Question');
  await s.writesSettled();
  expect(requests[0].url).toBe('https://api.openai.com/v1/chat/completions');
  expect(requests[0].headers.Authorization).toBe('Bearer sk-openai-own');
  expect(Object.keys(requests[0].headers)).not.toContain('X-Corvina-Key');
  expect(JSON.stringify(requests[0].headers)).not.toContain(PROXY_KEY);
  // Headers of a direct answer are not read.
  expect(answerOf(s.saved()).tokens_saved).toBe(0);
  vi.doUnmock('../models');
});

describe('the non-streamed fallback', () => {
  it('adds the answer to the conversation it was sent from, with the proxy metrics', async () => {
    const s = await open({ canStream: false });
    let shownElsewhere = false;
    win.host.scriptHttp(() => {
      s.useChatStore.getState().setActiveConversation(null);
      shownElsewhere = true;
      return httpResponse(
        200,
        {
          choices: [{ message: { content: 'Batch answer' } }],
          _qvs: { confidence: { score: 85 }, sources: [1, 2, 3] },
        },
        { 'x-corvina-tokens-saved': '30', 'x-corvina-balance-after': '7.25' },
      );
    });
    await s.composer.send('Question');
    await s.writesSettled();
    expect(shownElsewhere).toBe(true);
    expect(s.useChatStore.getState().messages).toEqual([]);
    const answer = answerOf(s.saved());
    expect(answer).toMatchObject({ content: 'Batch answer', tokens_saved: 30, balance_after: 7.25, model_used: null });
    expect(JSON.parse(answer.qvs_data as string)).toMatchObject({ confidence: 85, sourceCount: 3 });
    expect(s.useChatStore.getState().totalTokensSaved).toBe(30);
    expect(win.host.calls.some((c) => c.cmd === 'stream_chat_request')).toBe(false);
  });

  it('shows the rate-limit wait from the Retry-After header', async () => {
    const s = await open({ canStream: false });
    win.host.scriptHttp(() => httpResponse(429, { error: { message: 'slow' } }, { 'retry-after': '30' }));
    await s.composer.send('Question');
    await s.writesSettled();
    expect(answerOf(s.saved()).content).toContain('30s');
    expect(s.useSettingsStore.getState().rateLimitInfo).toMatchObject({ retryAfterSec: 30 });
  });
});

describe('the save target', () => {
  it('asks before replacing an existing file and keeps it when the user says no', async () => {
    const s = await open();
    scriptStream((emit) => emit('chat-stream-chunk', chunk('Saved text')));
    win.host.handle('fs_get_info', ({ path }) => ({
      path,
      exists: true,
      is_dir: false,
      is_file: true,
      size: 4,
      modified: null,
      readonly: false,
    }));
    await s.composer.send('Please save this to /home/ada/svar.md');
    await vi.waitFor(() => expect(s.notices.at(-1)?.state).toBe('err'));
    expect(s.view.asked).toEqual(['/home/ada/svar.md']);
    expect(s.notices.at(-1)!.text).toContain('/home/ada/svar.md');
    expect(win.host.calls.some((c) => c.cmd === 'write_text_file_with_dirs')).toBe(false);
  });

  it('writes a new answer file into a named folder, and nothing for the next send without a path', async () => {
    const s = await open();
    scriptStream((emit) => emit('chat-stream-chunk', chunk('[CTX] engine\nSaved text')));
    await s.composer.send('lagre svaret i /home/ada/notater/');
    await vi.waitFor(() => expect(s.notices.at(-1)?.state).toBe('ok'));
    const writes = win.host.calls.filter((c) => c.cmd === 'write_text_file_with_dirs');
    expect(writes).toHaveLength(1);
    expect(writes[0].args.path).toMatch(/^\/home\/ada\/notater\/corvina-svar-\d{8}-\d{6}\.md$/);
    expect(writes[0].args.contents).toBe('Saved text');
    await s.composer.send('and another question');
    await s.writesSettled();
    expect(win.host.calls.filter((c) => c.cmd === 'write_text_file_with_dirs')).toHaveLength(1);
  });
});

describe('typewriter steps', () => {
  it.each([
    // buffer length, steps due, characters revealed
    [10, 1, 2],
    [1, 1, 1],
    [90, 1, 3],
    [300, 1, 10],
    // A timer that fired late makes up the steps that fell due meanwhile, each by the same rule.
    [10, 3, 6],
    [3, 2, 3],
    [90, 3, 9],
    [0, 5, 0],
  ])('a buffer of %i with %i step(s) due reveals %i', async (length, steps, revealed) => {
    const { typewriterTake } = await import('./composer');
    expect(typewriterTake(length, steps)).toBe(revealed);
  });
});
