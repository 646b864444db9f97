import { httpResponse } from '../host/fakeHost';
import type { ApiRequest, ApiResponse } from '../host';
import { openTestWindow, setUserId, type TestWindow } from './testWindow';
import type * as AiSync from './aiSync';
import type * as Persistence from './persistence';
import type { Message } from './persistence';

// The access token as the account hands it over; installed in each test's fresh module registry.
const account = { token: null as string | null };

let win: TestWindow;
let sync: typeof AiSync;
let p: typeof Persistence;
let requests: ApiRequest[];
let answers: Map<string, ApiResponse>;

const web = 'https://tamrik.no';

beforeEach(async () => {
  win = await openTestWindow();
  (await import('./ports')).installAccessToken(async () => account.token);
  p = await import('./persistence');
  sync = await import('./aiSync');
  await (await import('./db')).getDb();
  (await import('./settingsStore')).useSettingsStore.setState({ isConnectedToTamrik: true });
  setUserId(win.sql, 'u1');
  account.token = null;
  answers = new Map();
  requests = win.host.scriptHttp((req) => answers.get(req.url) ?? httpResponse(404));
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
  win.dispose();
});

const rows = (query: string, ...params: unknown[]) =>
  win.sql
    .connection()
    .prepare(query)
    .all(...params) as Record<string, unknown>[];
const setting = (key: string) => (rows('SELECT value FROM settings WHERE key = ?', key)[0]?.value as string) ?? null;
const putSetting = (key: string, value: string) =>
  win.sql.connection().prepare('INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)').run(key, value);
const outbox = () =>
  rows('SELECT kind, method, endpoint, body, dedupe_key FROM outbox ORDER BY created_at, rowid').map((r) => ({
    ...r,
    body: r.body === null ? null : JSON.parse(r.body as string),
  }));

const conversation = {
  id: 'c1',
  title: 'Budget',
  createdAt: '2026-01-01T00:00:00.000Z',
  updatedAt: '2026-01-01T00:00:00.000Z',
};
const message: Message = {
  id: 'm1',
  convId: 'c1',
  role: 'assistant',
  content: 'Hello',
  ts: '2026-01-02T00:00:00.000Z',
  tokensSaved: 40,
  recallCount: 1,
  customerCharge: 0.02,
  qvsData: { score: 0.8 },
};

describe('pushes', () => {
  it('queue one outbox request each, with encoded ids, and only the text of a message', async () => {
    await sync.syncCreateConversation(conversation);
    await sync.syncConversationTitle('c1', 'First', false);
    await sync.syncConversationTitle('c1', 'Second', true);
    await sync.syncMessage({ ...message, convId: 'c 1/x?y' });
    await sync.syncDeleteConversation('c 1/x?y');
    await sync.syncDeleteConversation('c 1/x?y');
    expect(outbox()).toEqual([
      {
        kind: 'ai-conv-create',
        method: 'POST',
        endpoint: '/api/ai/conversations',
        body: { id: 'c1', title: 'Budget' },
        dedupe_key: null,
      },
      // Only the newest title change of a conversation waits in the queue.
      {
        kind: 'ai-conv-title',
        method: 'PATCH',
        endpoint: '/api/ai/conversations/c1',
        body: { title: 'Second', autoTitled: true },
        dedupe_key: 'c1',
      },
      {
        kind: 'ai-msg',
        method: 'POST',
        endpoint: '/api/ai/conversations/c%201%2Fx%3Fy/messages',
        body: { messages: [{ id: 'm1', role: 'assistant', content: 'Hello', ts: '2026-01-02T00:00:00.000Z' }] },
        dedupe_key: null,
      },
      {
        kind: 'ai-conv-delete',
        method: 'DELETE',
        endpoint: '/api/ai/conversations/c%201%2Fx%3Fy',
        body: null,
        dedupe_key: 'c 1/x?y',
      },
    ]);
    // Without a token the outbox's passes send nothing.
    expect(requests).toEqual([]);
  });

  it.each([
    [
      'signed out',
      () => import('./settingsStore').then((m) => m.useSettingsStore.setState({ isConnectedToTamrik: false })),
    ],
    ['signed in without a user id', async () => setUserId(win.sql, '')],
  ])('queue nothing when %s', async (_name, arrange) => {
    await arrange();
    await sync.syncCreateConversation(conversation);
    await sync.syncMessage(message);
    expect(outbox()).toEqual([]);
    expect(console.warn).not.toHaveBeenCalled();
  });

  it('warn when queueing fails', async () => {
    win.sql.failWhen = (call) => (call.query.startsWith('INSERT INTO outbox') ? 'database is locked' : undefined);
    await sync.syncCreateConversation(conversation);
    expect(console.warn).toHaveBeenCalledWith('[aiSync] enqueue failed:', expect.anything());
  });
});

describe('pullDelta', () => {
  const convUrl = (since: number) => `${web}/api/ai/conversations?sinceSeq=${since}`;
  const msgUrl = (id: string, since: number) =>
    `${web}/api/ai/conversations/${encodeURIComponent(id)}/messages?sinceSeq=${since}`;

  beforeEach(() => {
    account.token = 'tok';
  });

  it('asks nothing without a token or a sync user', async () => {
    account.token = null;
    expect(await sync.pullDelta()).toBe(false);
    account.token = 'tok';
    setUserId(win.sql, '');
    expect(await sync.pullDelta()).toBe(false);
    expect(requests).toEqual([]);
  });

  it('sends an authorised GET from the stored cursor', async () => {
    putSetting('ai_sync_conv_seq:u1', '17');
    answers.set(convUrl(17), httpResponse(200, []));
    expect(await sync.pullDelta()).toBe(false);
    expect(requests).toEqual([
      {
        url: convUrl(17),
        method: 'GET',
        headers: { Authorization: 'Bearer tok', Accept: 'application/json' },
        body: null,
      },
    ]);
  });

  it.each([
    ['an array', (list: unknown[]) => list],
    ['items', (list: unknown[]) => ({ items: list })],
    ['conversations', (list: unknown[]) => ({ conversations: list })],
    ['data', (list: unknown[]) => ({ data: list })],
    ['the first key holding an array', (list: unknown[]) => ({ items: 'none', conversations: { x: 1 }, data: list })],
  ])('reads a list given as %s', async (_name, envelope) => {
    answers.set(convUrl(0), httpResponse(200, envelope([{ id: 'c1', title: 'Budget', seq: 4 }])));
    expect(await sync.pullDelta()).toBe(true);
    expect((await p.loadConversations()).map((c) => c.title)).toEqual(['Budget']);
    expect(setting('ai_sync_conv_seq:u1')).toBe('4');
  });

  it.each([
    ['a result envelope', httpResponse(200, { result: [{ id: 'c1', seq: 4 }] }), null],
    ['an empty list before the records', httpResponse(200, { conversations: [], data: [{ id: 'c1', seq: 4 }] }), null],
    ['null', httpResponse(200, 'null'), null],
    ['false', httpResponse(200, 'false'), null],
    ['0', httpResponse(200, '0'), null],
    ['an empty text', httpResponse(200, '""'), null],
    ['status 503', httpResponse(503, '[]'), '[aiSync] GET /api/ai/conversations?sinceSeq=0 → 503'],
    [
      'a body that is not JSON',
      httpResponse(200, '<html>'),
      '[aiSync] GET /api/ai/conversations?sinceSeq=0 → non-JSON body',
    ],
  ])('gives false on %s and keeps the cursor', async (_name, response, warning) => {
    answers.set(convUrl(0), response);
    expect(await sync.pullDelta()).toBe(false);
    expect(setting('ai_sync_conv_seq:u1')).toBeNull();
    if (warning) expect(console.warn).toHaveBeenCalledWith(warning);
    else expect(console.warn).not.toHaveBeenCalled();
  });

  it('reads tolerant keys, skips records without an id, and applies deletion marks', async () => {
    await p.writeConversationLocal({ ...conversation, id: 'gone' });
    await p.writeMessageLocal({ ...message, convId: 'gone' });
    answers.set(
      convUrl(0),
      httpResponse(200, [
        {
          Id: 'c2',
          Title: 'Pascal',
          CreatedAtUtc: '2026-02-01T00:00:00Z',
          updatedAtUtc: '2026-02-02T00:00:00Z',
          AutoTitled: false,
          Seq: 3,
        },
        { id: 'c3', title: 7, Title: 'ignored', seq: 'x' },
        { title: 'no id', seq: 9 },
        { id: '', title: 'empty id', seq: 10 },
        { id: 'gone', isDeleted: true, seq: 5 },
        { id: 'never-here', IsDeleted: true, seq: 6 },
      ]),
    );
    expect(await sync.pullDelta()).toBe(true);
    expect(await p.loadConversations()).toEqual([
      {
        id: 'c2',
        title: 'Pascal',
        createdAt: '2026-02-01T00:00:00Z',
        updatedAt: '2026-02-02T00:00:00Z',
        autoTitled: false,
      },
      {
        id: 'c3',
        title: '',
        createdAt: '1970-01-01T00:00:00.000Z',
        updatedAt: '1970-01-01T00:00:00.000Z',
        autoTitled: true,
      },
    ]);
    expect(rows("SELECT id FROM messages WHERE conv_id = 'gone'")).toEqual([]);
    // Skipped records move the cursor past them.
    expect(setting('ai_sync_conv_seq:u1')).toBe('10');
    // Messages are pulled for the written conversations, in order, never for deleted ones.
    expect(requests.slice(1).map((r) => r.url)).toEqual([msgUrl('c2', 0), msgUrl('c3', 0)]);
  });

  it('does not move the cursor past a conversation whose local write failed', async () => {
    let upserts = 0;
    win.sql.failWhen = (call) =>
      call.query.startsWith('INSERT OR REPLACE INTO conversations') && ++upserts === 2
        ? 'database is locked'
        : undefined;
    answers.set(
      convUrl(0),
      httpResponse(200, [
        { id: 'a', seq: 3 },
        { id: 'b', seq: 5 },
        { id: 'c', seq: 7 },
      ]),
    );
    expect(await sync.pullDelta()).toBe(true);
    expect(console.warn).toHaveBeenCalledWith('[aiSync] conversation upsert failed:', 'database is locked');
    expect(setting('ai_sync_conv_seq:u1')).toBe('3');
    expect((await p.loadConversations()).map((c) => c.id).sort()).toEqual(['a', 'c']);
  });

  it('keeps a cursor per user', async () => {
    answers.set(convUrl(0), httpResponse(200, [{ id: 'c1', seq: 8 }]));
    await sync.pullDelta();
    setUserId(win.sql, 'u2');
    await sync.pullDelta();
    expect(requests.filter((r) => r.url.includes('/conversations?')).map((r) => r.url)).toEqual([
      convUrl(0),
      convUrl(0),
    ]);
    expect([setting('ai_sync_conv_seq:u1'), setting('ai_sync_conv_seq:u2')]).toEqual(['8', '8']);
  });
});

describe('pullMessages', () => {
  const url = (since: number, id = 'c1') =>
    `${web}/api/ai/conversations/${encodeURIComponent(id)}/messages?sinceSeq=${since}`;

  beforeEach(async () => {
    account.token = 'tok';
    await p.writeConversationLocal(conversation);
  });

  it('stores tolerant records, skipping other roles without moving the cursor', async () => {
    vi.useFakeTimers({ now: new Date('2026-03-01T10:00:00.000Z'), toFake: ['Date'] });
    answers.set(
      url(0),
      httpResponse(200, {
        messages: [
          { Id: 'm1', Role: 'user', Content: 'Question', Ts: '2026-03-01T09:00:00Z', Seq: 1 },
          {
            id: 'm2',
            role: 'assistant',
            content: 'Answer',
            ts: '2026-03-01T09:00:01Z',
            seq: 2,
            TokensSaved: 30,
            RecallCount: 2,
            customerChargeUsd: 0.01,
            GrossSavingsUsd: 0.02,
            balanceAfterUsd: 4.5,
            CustomerType: 'credit',
            Mode: 'degraded',
            firstTurn: false,
            ModelUsed: 'gpt-4o',
            MetaJson: JSON.stringify({
              recallKeywords: ['alpha', 7],
              recallSources: [{ snippet: 'earlier' }],
              qvsData: { score: 0.9 },
            }),
          },
          { id: 'm3', role: 'assistant', mode: 'turbo', customerType: 'free', metaJson: '{broken', seq: 3 },
          { id: 'm4', role: 'assistant', content: 'meta as object', metaJson: { recallKeywords: ['k'] }, seq: 4 },
          { id: 'sys', role: 'system', content: 'hidden', seq: 99 },
        ],
      }),
    );
    expect(await sync.pullMessages('c1')).toBe(true);
    vi.useRealTimers();
    const stored = Object.fromEntries((await p.loadMessages('c1')).map((m) => [m.id, m]));
    expect(Object.keys(stored).sort()).toEqual(['m1', 'm2', 'm3', 'm4']);
    expect(stored.m1).toMatchObject({
      role: 'user',
      content: 'Question',
      ts: '2026-03-01T09:00:00Z',
      tokensSaved: 0,
      recallCount: 0,
    });
    expect(stored.m2).toMatchObject({
      tokensSaved: 30,
      recallCount: 2,
      customerCharge: 0.01,
      grossSavings: 0.02,
      balanceAfter: 4.5,
      customerType: 'credit',
      mode: 'degraded',
      firstTurn: false,
      modelUsed: 'gpt-4o',
      recallKeywords: ['alpha', '7'],
      recallSources: [{ snippet: 'earlier' }],
      qvsData: { score: 0.9 },
      costWithCorvina: 0,
    });
    // No time of its own: the time of the pull. An unlisted mode and type, and broken meta, are left out.
    expect(stored.m3).toMatchObject({ content: '', ts: '2026-03-01T10:00:00.000Z' });
    for (const absent of ['mode', 'customerType', 'recallKeywords', 'recallSources', 'qvsData']) {
      expect(stored.m3).not.toHaveProperty(absent);
    }
    expect(stored.m4.recallKeywords).toEqual(['k']);
    expect(rows('SELECT id FROM messages WHERE id = ?', 'sys')).toEqual([]);
    expect(JSON.parse(setting('ai_sync_msg_seq:u1')!)).toEqual({ c1: 4 });
  });

  it('keeps the metrics of a message held locally and takes the cloud text', async () => {
    await p.writeMessageLocal(message);
    answers.set(url(0), httpResponse(200, [{ id: 'm1', role: 'assistant', content: 'Edited', seq: 2 }]));
    expect(await sync.pullMessages('c1')).toBe(true);
    expect(await p.loadMessages('c1')).toEqual([
      expect.objectContaining({ ...message, content: 'Edited', ts: message.ts }),
    ]);
  });

  // The conversation holds m1 (the message above) and 300 others; the cloud's answer names only m1.
  it.each<[string, object[], boolean, string[]]>([
    ['the same text and time', [{ id: 'm1', role: 'assistant', content: 'Hello', ts: message.ts, seq: 3 }], false, []],
    ['the same text, no time', [{ id: 'm1', role: 'assistant', content: 'Hello', seq: 3 }], false, []],
    ['another text', [{ id: 'm1', role: 'assistant', content: 'Edited', seq: 3 }], true, ['Edited']],
    [
      'another text, then the held one again',
      [
        { id: 'm1', role: 'assistant', content: 'Edited', seq: 2 },
        { id: 'm1', role: 'assistant', content: 'Hello', seq: 3 },
      ],
      true,
      ['Edited', 'Hello'],
    ],
  ])(
    'a pulled copy of a held message with %s is written only if it differs, reading only the named messages',
    async (_name, records, changed, written) => {
      await p.writeMessageLocal(message);
      for (let i = 0; i < 300; i += 1) await p.writeMessageLocal({ ...message, id: `other${i}`, content: `n${i}` });
      const calls: { query: string }[] = [];
      win.sql.failWhen = (call) => void calls.push(call);
      answers.set(url(0), httpResponse(200, records));
      expect(await sync.pullMessages('c1')).toBe(changed);
      win.sql.failWhen = null;
      const messageCalls = calls.filter((c) => /\bmessages\b/.test(c.query));
      expect(messageCalls.filter((c) => c.query.startsWith('SELECT')).map((c) => c.query)).toEqual([
        expect.stringContaining('id IN ($2'),
      ]);
      expect(messageCalls.filter((c) => c.query.startsWith('INSERT'))).toHaveLength(written.length);
      expect((await p.loadMessages('c1')).find((m) => m.id === 'm1')).toEqual(
        expect.objectContaining({ ...message, content: written.at(-1) ?? 'Hello' }),
      );
      // The cursor moves past the records either way.
      expect(JSON.parse(setting('ai_sync_msg_seq:u1')!)).toEqual({ c1: 3 });
    },
  );

  // Two pulls of one conversation: while the open conversation's own pull is on its way, another (the
  // start-up's) stores the cloud's new answer; the own pull then finds it stored as the cloud has it and
  // writes nothing, yet the screen, read before, is behind and must read the conversation again.
  it("an answer another pull stored while the conversation's own pull was out is shown once it ends", async () => {
    account.token = 'tok';
    await p.writeMessageLocal({ ...message, role: 'user', content: 'Plan the trip' });
    const answer = { id: 'm2', role: 'assistant' as const, content: 'Take the train.', ts: '2026-01-02T00:00:05.000Z' };
    let release!: (response: ApiResponse) => void;
    win.host.scriptHttp(() => new Promise<ApiResponse>((resolve) => (release = resolve)));
    const { useChatStore } = await import('./chatStore');
    await useChatStore.getState().setActiveConversation('c1');
    await vi.waitFor(() => expect(release).toBeDefined());
    expect(useChatStore.getState().messages.map((m) => m.content)).toEqual(['Plan the trip']);

    await p.writeMessageLocal({ ...answer, convId: 'c1', tokensSaved: 0, recallCount: 0 });
    const writes: string[] = [];
    win.sql.failWhen = (call) => void (call.query.startsWith('INSERT') && writes.push(call.query));
    release(
      httpResponse(200, [
        { id: 'm1', role: 'user', content: 'Plan the trip', ts: message.ts, seq: 1 },
        { ...answer, seq: 2 },
      ]),
    );
    await vi.waitFor(() =>
      expect(useChatStore.getState().messages.map((m) => m.content)).toEqual(['Plan the trip', 'Take the train.']),
    );
    win.sql.failWhen = null;
    expect(writes.filter((q) => /\bmessages\b/.test(q))).toEqual([]);
  });

  it('does not pass a message whose local write failed, and fetches it again', async () => {
    putSetting('ai_sync_msg_seq:u1', JSON.stringify({ other: 50, c1: 1 }));
    let writes = 0;
    win.sql.failWhen = (call) =>
      call.query.startsWith('INSERT OR REPLACE INTO messages') && ++writes === 2 ? 'disk I/O error' : undefined;
    answers.set(
      url(1),
      httpResponse(200, [
        { id: 'a', role: 'user', content: 'one', seq: 2 },
        { id: 'b', role: 'user', content: 'two', seq: 4 },
        { id: 'c', role: 'user', content: 'three', seq: 6 },
      ]),
    );
    expect(await sync.pullMessages('c1')).toBe(true);
    expect(console.warn).toHaveBeenCalledWith('[aiSync] writeMessageLocal failed:', 'disk I/O error');
    expect(JSON.parse(setting('ai_sync_msg_seq:u1')!)).toEqual({ other: 50, c1: 2 });
    win.sql.failWhen = null;
    answers.set(
      url(2),
      httpResponse(200, [
        { id: 'b', role: 'user', content: 'two', seq: 4 },
        { id: 'c', role: 'user', content: 'three', seq: 6 },
      ]),
    );
    expect(await sync.pullMessages('c1')).toBe(true);
    expect(JSON.parse(setting('ai_sync_msg_seq:u1')!)).toEqual({ other: 50, c1: 6 });
    expect((await p.loadMessages('c1')).map((m) => m.content).sort()).toEqual(['one', 'three', 'two']);
  });

  it.each([
    ['not JSON', '{oops'],
    ['not an object', '[1,2]'],
    ['an entry that is not a number', '{"c1":"5"}'],
  ])('starts from 0 when the cursor object is %s', async (_name, stored) => {
    putSetting('ai_sync_msg_seq:u1', stored);
    answers.set(url(0), httpResponse(200, []));
    expect(await sync.pullMessages('c1')).toBe(false);
    expect(requests.map((r) => r.url)).toEqual([url(0)]);
  });

  it('keeps an id like "__proto__" as an ordinary cursor entry', async () => {
    await p.writeConversationLocal({ ...conversation, id: '__proto__' });
    answers.set(url(0, '__proto__'), httpResponse(200, [{ id: 'x', role: 'user', content: 'hi', seq: 3 }]));
    expect(await sync.pullMessages('__proto__')).toBe(true);
    expect(setting('ai_sync_msg_seq:u1')).toBe('{"__proto__":3}');
  });

  it('gives false without a sync user, and leaves the cursor when nothing reads', async () => {
    answers.set(
      url(0),
      httpResponse(200, [
        { id: 'sys', role: 'system', seq: 5 },
        { role: 'user', seq: 6 },
      ]),
    );
    expect(await sync.pullMessages('c1')).toBe(false);
    expect(setting('ai_sync_msg_seq:u1')).toBeNull();
    (await import('./settingsStore')).useSettingsStore.setState({ isConnectedToTamrik: false });
    expect(await sync.pullMessages('c1')).toBe(false);
    expect(requests).toHaveLength(1);
  });
});
