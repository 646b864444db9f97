import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openTestWindow, setUserId, type TestWindow } from './testWindow';
import type * as Persistence from './persistence';
import type { Message } from './persistence';

let win: TestWindow;
let p: typeof Persistence;

beforeEach(async () => {
  win = await openTestWindow();
  p = await import('./persistence');
  await (await import('./db')).getDb();
  setUserId(win.sql, 'u1');
});
afterEach(() => {
  vi.useRealTimers();
  win.dispose();
});

const conversation = (id: string, updatedAt: string, extra: Partial<Persistence.Conversation> = {}) => ({
  id,
  title: `title ${id}`,
  createdAt: '2026-01-01T00:00:00.000Z',
  updatedAt,
  ...extra,
});

const base: Message = {
  id: 'm1',
  convId: 'c1',
  role: 'assistant',
  content: 'answer',
  ts: '2026-01-02T00:00:00.000Z',
  tokensSaved: 12,
  recallCount: 2,
};

const everyMetric: Message = {
  ...base,
  compressionRatio: 0.42,
  originalTokens: 900,
  compressedTokens: 300,
  costWithCorvina: 0.01,
  costWithoutCorvina: 0.03,
  customerCharge: 0.012,
  grossSavings: 0.02,
  balanceAfter: 4.5,
  customerSavings: 0.015,
  tamrikProfit: 0.005,
  customerType: 'credit',
  modelUsed: 'gpt-4o',
  routingReason: 'cheapest',
  recallKeywords: ['alpha', 'beta'],
  qvsData: { score: 0.9, flags: ['a'] },
  tokensSavedCustomer: 8,
  tokensSavedTamrik: 4,
  bonusBurn: 0.001,
  mode: 'degraded',
  firstTurn: true,
  balanceEstimated: false,
  listpriceUsd: 0.04,
  tier: 'gold',
  enterpriseDiscountPctApplied: 10,
  requestId: 'req-1',
  recallSources: [{ snippet: 'earlier', turnNumber: 3, score: 0.7, ts: '2026-01-01T00:00:00.000Z' }],
};

describe('messages', () => {
  beforeEach(async () => {
    await p.writeConversationLocal(conversation('c1', '2026-01-01T00:00:00.000Z'));
  });

  it.each([
    ['every metric present', everyMetric, everyMetric],
    [
      'no metric present',
      base,
      {
        ...base,
        compressionRatio: 0,
        originalTokens: 0,
        compressedTokens: 0,
        costWithCorvina: 0,
        costWithoutCorvina: 0,
        customerCharge: 0,
        grossSavings: 0,
        balanceAfter: null,
        customerSavings: 0,
        tamrikProfit: 0,
        tokensSavedCustomer: 0,
        tokensSavedTamrik: 0,
        bonusBurn: 0,
      },
    ],
    [
      'zeros, false flags, empty lists and a memory-only reason',
      {
        ...everyMetric,
        customerCharge: 0,
        listpriceUsd: 0,
        enterpriseDiscountPctApplied: 0,
        firstTurn: false,
        balanceEstimated: undefined,
        recallKeywords: [],
        recallSources: [],
        modelUsed: '',
        billingDegradedReason: 'stale balance',
      },
      (() => {
        const expected: Message = { ...everyMetric, customerCharge: 0, firstTurn: false };
        for (const gone of [
          'listpriceUsd',
          'enterpriseDiscountPctApplied',
          'balanceEstimated',
          'recallKeywords',
          'recallSources',
          'modelUsed',
        ] as const) {
          delete expected[gone];
        }
        return expected;
      })(),
    ],
  ])('round-trips with %s', async (_name, saved, expected) => {
    await p.writeMessageLocal(saved as Message);
    expect(await p.loadMessages('c1')).toEqual([expected]);
  });

  it('reads NULLs and unknown values by the column rules', async () => {
    await p.writeMessageLocal(everyMetric);
    win.sql
      .connection()
      .prepare(
        `UPDATE messages SET customer_charge = NULL, tamrik_profit = NULL, balance_after = NULL, tokens_saved = NULL,
         mode = 'turbo', customer_type = 'enterprise', first_turn = 7, tier = '', qvs_data = '{broken',
         recall_keywords = '', recall_sources = NULL`,
      )
      .run();
    const [m] = await p.loadMessages('c1');
    expect(m).not.toHaveProperty('customerCharge');
    expect(m).not.toHaveProperty('tamrikProfit');
    expect(m).not.toHaveProperty('mode');
    expect(m).not.toHaveProperty('customerType');
    expect(m).not.toHaveProperty('firstTurn');
    expect(m).not.toHaveProperty('tier');
    expect(m).not.toHaveProperty('qvsData');
    expect(m).not.toHaveProperty('recallKeywords');
    expect(m).not.toHaveProperty('recallSources');
    expect(m.balanceAfter).toBeNull();
    expect(m.tokensSaved).toBeNull();
  });

  it('stores missing counts as 0, as the record type promises', async () => {
    // A record from outside the type checker (a cloud copy, an older build) may lack them.
    const { tokensSaved: _saved, recallCount: _count, ...partial } = base;
    await p.writeMessageLocal(partial as Message);
    const [m] = await p.loadMessages('c1');
    expect([m.tokensSaved, m.recallCount]).toEqual([0, 0]);
  });

  it('stores empty lists as NULL and refuses a message of an unknown conversation', async () => {
    await p.writeMessageLocal({ ...base, recallKeywords: [], recallSources: [] });
    expect(win.sql.connection().prepare('SELECT recall_keywords, recall_sources FROM messages').get()).toEqual({
      recall_keywords: null,
      recall_sources: null,
    });
    await expect(p.writeMessageLocal({ ...base, id: 'm2', convId: 'nope' })).rejects.toMatch(/FOREIGN KEY/);
  });

  it('orders by time and sums the totals of the current user only', async () => {
    await p.writeMessageLocal({ ...base, id: 'late', ts: '2026-01-03T00:00:00.000Z', compressedTokens: 5 });
    await p.writeMessageLocal({ ...base, id: 'early', ts: '2026-01-01T00:00:00.000Z', compressedTokens: 7 });
    await p.writeMessageLocal({ ...base, id: 'question', role: 'user', compressedTokens: 100 });
    setUserId(win.sql, 'u2');
    await p.writeConversationLocal(conversation('c1-u2', '2026-01-01T00:00:00.000Z'));
    await p.writeMessageLocal({ ...base, id: 'other', convId: 'c1-u2', compressedTokens: 1000, tokensSaved: 1000 });
    setUserId(win.sql, 'u1');
    expect((await p.loadMessages('c1')).map((m) => m.id)).toEqual(['early', 'question', 'late']);
    expect(await p.loadTotalTokensUsed()).toBe(12);
    expect(await p.loadTotalSavings()).toEqual({ totalTokensSaved: 36 });
  });
});

describe('recall parsers', () => {
  it.each([
    [null, undefined],
    ['', undefined],
    ['alpha, ,beta,  gamma', ['alpha', 'beta', 'gamma']],
    ['["alpha","","beta"]', ['alpha', 'beta']],
    ['[]', []],
    ['[1, true]', ['1', 'true']],
    ['[not json, beta', ['[not json', 'beta']],
    [' , ', undefined],
    ['{"a":1}', ['{"a":1}']],
  ])('keywords %j → %j', (text, expected) => {
    expect(p.parseRecallKeywords(text)).toEqual(expected);
  });

  it.each([
    [null, undefined],
    ['not json', undefined],
    ['{"snippet":"x"}', undefined],
    ['[]', undefined],
    ['[{"turnNumber":1}]', undefined],
    [
      '[{"snippet":"a","turnNumber":2,"score":"0.5","ts":"","extra":1},{"snippet":""},"x",null,{"snippet":"b","score":0.25,"ts":"t"}]',
      [
        { snippet: 'a', turnNumber: 2 },
        { snippet: 'b', score: 0.25, ts: 't' },
      ],
    ],
  ])('sources %j → %j', (text, expected) => {
    expect(p.parseRecallSources(text)).toEqual(expected);
  });
});

describe('conversations', () => {
  it('maps the auto-titled flag and lists the newest first', async () => {
    await p.writeConversationLocal(conversation('a', '2026-01-01T00:00:00.000Z', { autoTitled: false }));
    await p.writeConversationLocal(conversation('b', '2026-01-03T00:00:00.000Z'));
    await p.writeConversationLocal(conversation('c', '2026-01-02T00:00:00.000Z', { autoTitled: true }));
    win.sql.connection().prepare("UPDATE conversations SET auto_titled = 7 WHERE id = 'c'").run();
    expect((await p.loadConversations()).map((c) => [c.id, c.autoTitled])).toEqual([
      ['b', true],
      ['c', false],
      ['a', false],
    ]);
  });

  it('moves a renamed or auto-titled conversation to the top', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-02-01T10:00:00.000Z'));
    await p.writeConversationLocal(conversation('a', '2026-01-01T00:00:00.000Z'));
    await p.writeConversationLocal(conversation('b', '2026-01-02T00:00:00.000Z'));
    await p.renameConversation('a', 'Renamed');
    let [top] = await p.loadConversations();
    expect(top).toEqual({ ...conversation('a', '2026-02-01T10:00:00.000Z'), title: 'Renamed', autoTitled: false });
    vi.setSystemTime(new Date('2026-02-01T11:00:00.000Z'));
    await p.setAutoTitle('b', 'Auto');
    [top] = await p.loadConversations();
    expect(top).toMatchObject({ id: 'b', title: 'Auto', autoTitled: true, updatedAt: '2026-02-01T11:00:00.000Z' });
  });

  it('deletes a conversation with its messages, for its own user only', async () => {
    await p.writeConversationLocal(conversation('c1', '2026-01-01T00:00:00.000Z'));
    await p.writeMessageLocal(base);
    setUserId(win.sql, 'u2');
    await p.deleteConversationLocal('c1');
    setUserId(win.sql, 'u1');
    expect(await p.loadMessages('c1')).toHaveLength(1);
    await p.deleteConversation('c1');
    expect(await p.loadConversations()).toEqual([]);
    expect(win.sql.connection().prepare('SELECT COUNT(*) as n FROM messages').get()).toEqual({ n: 0 });
  });

  it('with nobody signed in reads nothing and writes nothing', async () => {
    await p.writeConversationLocal(conversation('c1', '2026-01-01T00:00:00.000Z'));
    setUserId(win.sql, '');
    await p.saveConversation(conversation('c2', '2026-01-01T00:00:00.000Z'));
    await p.saveMessage({ ...base, convId: 'c1' });
    await p.renameConversation('c1', 'x');
    await p.deleteConversation('c1');
    expect(await p.loadConversations()).toEqual([]);
    expect(await p.loadMessages('c1')).toEqual([]);
    expect(await p.loadTotalSavings()).toEqual({ totalTokensSaved: 0 });
    expect(await p.loadTotalTokensUsed()).toBe(0);
    const conn = win.sql.connection();
    expect(conn.prepare('SELECT id, title FROM conversations').all()).toEqual([{ id: 'c1', title: 'title c1' }]);
    expect(conn.prepare('SELECT COUNT(*) as n FROM messages').get()).toEqual({ n: 0 });
  });
});

describe('settings rows', () => {
  it('gives null for a missing key and the empty text for an empty value', async () => {
    expect(await p.loadSetting('NOPE')).toBeNull();
    await p.saveSetting('AGENT_ID', '');
    expect(await p.loadSetting('AGENT_ID')).toBe('');
  });

  it('names the six vault keys as forbidden', () => {
    expect([...p.FORBIDDEN_SETTING_KEYS].sort()).toEqual([
      'AUTH_TOKEN',
      'CORVINA_API_KEY',
      'PROVIDER_API_KEY',
      'PROVIDER_API_KEY_ANTHROPIC',
      'PROVIDER_API_KEY_OPENAI',
      'REFRESH_TOKEN',
    ]);
  });

  it.each([
    'AUTH_TOKEN',
    'REFRESH_TOKEN',
    'CORVINA_API_KEY',
    'PROVIDER_API_KEY',
    'ID_TOKEN',
    'CREDENTIAL_ENC_KEY',
    'PROVIDER_API_KEY_MISTRAL',
    'auth_token',
  ])('refuses the secret %s', async (key) => {
    const before = win.sql.connection().prepare('SELECT * FROM settings ORDER BY key').all();
    await expect(p.saveSetting(key, 'secret')).rejects.toThrow(
      `[persistence] Refusing to write secret '${key}' to SQLite. Use storeCredential() from src/lib/credentials instead.`,
    );
    expect(win.sql.connection().prepare('SELECT * FROM settings ORDER BY key').all()).toEqual(before);
  });
});

describe('model cache', () => {
  const model = (id: string, provider: string, name: string, available = true) => ({
    id,
    name,
    provider,
    providerKey: provider.toLowerCase(),
    inputPricePer1k: 0.001,
    outputPricePer1k: 0.002,
    available,
  });

  it('stamps one list with one time, orders by provider and name, whoever is signed in', async () => {
    expect(await p.getModelsLastUpdated()).toBeNull();
    await p.saveModels([model('m3', 'OpenAI', 'b'), model('m1', 'Anthropic', 'z', false), model('m2', 'OpenAI', 'a')]);
    setUserId(win.sql, '');
    const rows = await p.loadModels();
    expect(rows.map((r) => r.id)).toEqual(['m1', 'm2', 'm3']);
    expect(new Set(rows.map((r) => r.updated_at)).size).toBe(1);
    expect(rows[0]).toMatchObject({ available: 0, user_id: null, categories: null });
    expect(await p.getModelsLastUpdated()).toBe(rows[0].updated_at);
  });
});

describe('knowledge, lab and analytics rows', () => {
  it("toggles only the current user's own document", async () => {
    await p.saveKnowledgeDoc({
      id: 'k1',
      filename: 'a.md',
      content: 'x',
      pinned: false,
      createdAt: '2026-01-01T00:00:00.000Z',
    });
    await p.toggleKnowledgeDocPinned('k1');
    await p.toggleKnowledgeDocPinned('missing');
    setUserId(win.sql, 'u2');
    await p.toggleKnowledgeDocPinned('k1');
    expect(await p.loadKnowledgeDocs()).toEqual([]);
    setUserId(win.sql, 'u1');
    expect((await p.loadKnowledgeDocs()).map((d) => d.pinned)).toEqual([1]);
    await expect(
      p.saveKnowledgeDoc({
        id: 'k1',
        filename: 'b',
        content: 'y',
        pinned: true,
        createdAt: '2026-01-01T00:00:00.000Z',
      }),
    ).rejects.toMatch(/UNIQUE/);
    await p.deleteKnowledgeDoc('k1');
    expect(await p.loadKnowledgeDocs()).toEqual([]);
  });

  it('gives analytics events of the last days, oldest first', async () => {
    const ago = (days: number) => new Date(Date.now() - days * 86_400_000).toISOString();
    const event = (id: string, ts: string) => ({
      id,
      eventType: id,
      tokensSaved: 1,
      costSaved: 0.1,
      compressionRatio: 0.5,
      model: 'm',
      ts,
    });
    await p.saveAnalyticsEvent(event('recent', ago(1)));
    await p.saveAnalyticsEvent(event('older', ago(6)));
    await p.saveAnalyticsEvent(event('too-old', ago(8)));
    expect((await p.getAnalyticsEvents(7)).map((e) => e.event_type)).toEqual(['older', 'recent']);
    expect(await p.getAnalyticsEvents()).toHaveLength(3);
    await p.saveLabResult({ id: 'l1', testType: 't', runAt: ago(0), resultJson: '{}' });
    expect((await p.loadLabResults()).map((r) => r.id)).toEqual(['l1']);
  });
});

describe('wipeAllUserData', () => {
  it("counts and removes the user's rows and cursors, leaving everything else", async () => {
    const conn = win.sql.connection();
    for (const user of ['u1', 'u2']) {
      setUserId(win.sql, user);
      await p.writeConversationLocal(conversation(`${user}-a`, '2026-01-01T00:00:00.000Z'));
      await p.writeConversationLocal(conversation(`${user}-b`, '2026-01-01T00:00:00.000Z'));
      for (let i = 0; i < 10; i++) await p.writeMessageLocal({ ...base, id: `${user}-m${i}`, convId: `${user}-a` });
      conn
        .prepare("INSERT INTO audit_log (id, user_id, category, action, ts) VALUES (?, ?, 'c', 'a', 't')")
        .run(`${user}-audit`, user);
      await p.saveSetting(`ai_sync_conv_seq:${user}`, '5');
      await p.saveSetting(`ai_sync_msg_seq:${user}`, '{}');
    }
    setUserId(win.sql, 'u1');
    expect(await p.wipeAllUserData()).toEqual({
      conversations: 2,
      messages: 10,
      knowledgeDocs: 0,
      labResults: 0,
      analyticsEvents: 0,
      auditEvents: 1,
    });
    const countFor = (table: string, user: string) =>
      (conn.prepare(`SELECT COUNT(*) as n FROM ${table} WHERE user_id = ?`).get(user) as { n: number }).n;
    for (const table of ['conversations', 'messages', 'audit_log']) {
      expect(countFor(table, 'u1'), table).toBe(0);
      expect(countFor(table, 'u2'), table).toBeGreaterThan(0);
    }
    expect(await p.loadSetting('ai_sync_conv_seq:u1')).toBeNull();
    expect(await p.loadSetting('ai_sync_msg_seq:u1')).toBeNull();
    expect(await p.loadSetting('ai_sync_conv_seq:u2')).toBe('5');
    expect(await p.loadSetting('USER_ID')).toBe('u1');
  });

  it('refuses with nobody signed in', async () => {
    setUserId(win.sql, '');
    await expect(p.wipeAllUserData()).rejects.toThrow('Ingen innlogget bruker — logg inn før nullstilling');
  });
});

describe('the cloud copy', () => {
  const sync = {
    syncCreateConversation: vi.fn(async () => {}),
    syncDeleteConversation: vi.fn(async () => {}),
    syncConversationTitle: vi.fn(async () => {}),
    syncMessage: vi.fn(async () => {
      throw new Error('offline');
    }),
  };
  const push = { pushApiSettings: vi.fn(async () => {}) };
  beforeEach(async () => {
    for (const fn of Object.values(sync)) fn.mockClear();
    // As start-up does in every window, with a stand-in for the cloud copy.
    (await import('./ports')).installSyncHooks({ cloudCopy: sync, accountPush: push });
    await p.writeConversationLocal(conversation('c1', '2026-01-01T00:00:00.000Z'));
  });
  // Copies start in order; once the last one has started, earlier ones have had their turn too.
  const settle = () => new Promise((resolve) => setTimeout(resolve, 20));

  it("is started for each change made on the user's behalf, a blank message excepted", async () => {
    const c = conversation('c2', '2026-01-01T00:00:00.000Z');
    await p.saveConversation(c);
    await p.renameConversation('c2', 'Mine');
    await p.setAutoTitle('c2', 'Auto');
    await p.saveMessage(base);
    await p.saveMessage({ ...base, id: 'blank', content: ' \n\t' });
    await p.deleteConversation('c2');
    await vi.waitFor(() => expect(sync.syncDeleteConversation).toHaveBeenCalledWith('c2'));
    await settle();
    expect(sync.syncCreateConversation).toHaveBeenCalledWith(c);
    expect(sync.syncConversationTitle.mock.calls).toEqual([
      ['c2', 'Mine', false],
      ['c2', 'Auto', true],
    ]);
    expect(sync.syncMessage.mock.calls).toEqual([[base]]);
    // The blank message is stored all the same.
    expect((await p.loadMessages('c1')).map((m) => m.id)).toEqual(['m1', 'blank']);
  });

  it('with nobody signed in is still started for saves and deletes, but not for titles', async () => {
    setUserId(win.sql, '');
    await p.saveConversation(conversation('c2', '2026-01-01T00:00:00.000Z'));
    await p.saveMessage(base);
    await p.deleteConversation('c1');
    await p.renameConversation('c1', 'x');
    await p.setAutoTitle('c1', 'y');
    await vi.waitFor(() => expect(sync.syncDeleteConversation).toHaveBeenCalledTimes(1));
    await settle();
    expect(sync.syncCreateConversation).toHaveBeenCalledTimes(1);
    expect(sync.syncMessage).toHaveBeenCalledTimes(1);
    expect(sync.syncDeleteConversation).toHaveBeenCalledTimes(1);
    expect(sync.syncConversationTitle).not.toHaveBeenCalled();
  });

  it.each([
    [
      'throws at once',
      () => {
        throw new Error('copy unavailable');
      },
    ],
    [
      'rejects',
      async () => {
        throw new Error('offline');
      },
    ],
  ])('does not fail the change when the copy %s', async (_name, copy) => {
    const failing = {
      syncCreateConversation: copy,
      syncDeleteConversation: copy,
      syncConversationTitle: copy,
      syncMessage: copy,
    };
    (await import('./ports')).installSyncHooks({ cloudCopy: failing, accountPush: push });
    const rejections: unknown[] = [];
    const onRejection = (reason: unknown) => rejections.push(reason);
    process.on('unhandledRejection', onRejection);
    try {
      await expect(p.saveConversation(conversation('c3', '2026-01-01T00:00:00.000Z'))).resolves.toBeUndefined();
      await expect(p.saveMessage({ ...base, convId: 'c3' })).resolves.toBeUndefined();
      await settle();
    } finally {
      process.off('unhandledRejection', onRejection);
    }
    expect((await p.loadConversations()).map((c) => c.id)).toContain('c3');
    expect(rejections).toEqual([]);
  });
});
