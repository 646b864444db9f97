import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openTestWindow, setUserId, type TestWindow } from './testWindow';
import type { Conversation, Message } from './persistence';

// Each test opens a fresh window (modules, database); a loaded machine needs more than the default.
vi.setConfig({ testTimeout: 30_000 });

let win: TestWindow;
beforeEach(async () => {
  win = await openTestWindow();
  await (await import('./db')).getDb();
  setUserId(win.sql, 'u1');
});
afterEach(() => {
  win.dispose();
  vi.restoreAllMocks();
  vi.doUnmock('./persistence');
  vi.doUnmock('./aiSync');
});

const conv = (id: string, title = `title ${id}`): Conversation => ({
  id,
  title,
  createdAt: '2026-01-01T00:00:00.000Z',
  updatedAt: '2026-01-01T00:00:00.000Z',
});
const msg = (id: string, convId: string, role: Message['role'], content: string): Message => ({
  id,
  convId,
  role,
  content,
  ts: `2026-01-02T00:00:0${id.length}.000Z`,
  tokensSaved: 0,
  recallCount: 0,
});

// Stores conversation c1 of user u1; answers a writer of its message rows.
function storedConversation() {
  const c = win.sql.connection();
  c.prepare(
    "INSERT INTO conversations (id, title, created_at, updated_at, user_id) VALUES ('c1', 't', 'x', 'x', 'u1')",
  ).run();
  const insert = c.prepare(
    "INSERT INTO messages (id, conv_id, role, content, ts, user_id, tokens_saved, recall_count) VALUES (?, 'c1', ?, ?, ?, 'u1', 0, 0)",
  );
  return (id: string, role: string, content: string, ts: string) => insert.run(id, role, content, ts);
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

describe('loads', () => {
  it.each([
    ['A finishes first', ['A', 'B']],
    ['B finishes first', ['B', 'A']],
  ])('opening A then B while A is loading shows B only (%s)', async (_name, order) => {
    const pending = new Map<string, ReturnType<typeof deferred<Message[]>>>();
    vi.doMock('./aiSync', async (original) => ({
      ...(await original<object>()),
      pullMessages: async () => false,
    }));
    vi.doMock('./persistence', async (original) => ({
      ...(await original<object>()),
      loadMessages: (id: string) => {
        const d = deferred<Message[]>();
        pending.set(id, d);
        return d.promise;
      },
    }));
    const { useChatStore } = await import('./chatStore');
    const store = useChatStore.getState();
    store.setActiveConversation('A');
    store.setActiveConversation('B');
    await vi.waitFor(() => expect(pending.size).toBe(2));
    for (const id of order) {
      pending.get(id)!.resolve([msg(`m${id}`, id, 'user', `from ${id}`)]);
      await new Promise((r) => setTimeout(r, 10));
    }
    expect(useChatStore.getState().messages.map((m) => m.content)).toEqual(['from B']);
  });

  it('a list load started before a logout never refills the list', async () => {
    const gate = deferred<Conversation[]>();
    vi.doMock('./persistence', async (original) => ({
      ...(await original<object>()),
      loadConversations: () => gate.promise,
    }));
    const { useChatStore } = await import('./chatStore');
    const loading = useChatStore.getState().loadFromDb();
    useChatStore.getState().resetForLogout();
    gate.resolve([conv('old-user')]);
    await loading;
    expect(useChatStore.getState().conversations).toEqual([]);
  });

  it.each([
    ['the list is reloaded meantime', 'reload', ['old', 'pulled']],
    ['the list is reloaded twice meantime', 'reload twice', ['old', 'pulled']],
    ['another conversation is opened meantime', 'switch', []],
    ['the user logs out meantime', 'logout', []],
  ])('messages pulled from the cloud copy are shown when %s only if still open', async (_name, meantime, shown) => {
    const pull = deferred<boolean>();
    vi.doMock('./aiSync', async (original) => ({
      ...(await original<object>()),
      pullMessages: () => pull.promise,
    }));
    const { useChatStore } = await import('./chatStore');
    const insert = storedConversation();
    insert('m1', 'user', 'old', '2026-01-01T00:00:01Z');
    const store = useChatStore.getState();
    await store.setActiveConversation('c1');
    expect(useChatStore.getState().messages.map((m) => m.content)).toEqual(['old']);

    if (meantime.startsWith('reload')) await store.loadFromDb();
    if (meantime === 'reload twice') await store.loadFromDb();
    if (meantime === 'switch') await store.setActiveConversation(null);
    if (meantime === 'logout') store.resetForLogout();
    // What the pull wrote, then its answer.
    insert('m2', 'user', 'pulled', '2026-01-01T00:00:02Z');
    pull.resolve(true);
    await new Promise((r) => setTimeout(r, 50));
    expect(useChatStore.getState().messages.map((m) => m.content)).toEqual(shown);
  });

  it.each([
    ['signed in', 'u1', ['mine']],
    ['signed out', '', []],
  ])('opening a conversation %s reads its messages in one call to the host', async (_name, user, shown) => {
    vi.doMock('./aiSync', async (original) => ({
      ...(await original<object>()),
      pullMessages: async () => false,
    }));
    const { useChatStore } = await import('./chatStore');
    storedConversation()('m1', 'user', 'mine', '2026-01-01T00:00:01Z');
    win.sql
      .connection()
      .prepare(
        "INSERT INTO messages (id, conv_id, role, content, ts, user_id, tokens_saved, recall_count) VALUES ('m2', 'c1', 'user', 'theirs', 'x', 'u2', 0, 0)",
      )
      .run();
    setUserId(win.sql, user);
    const calls: string[] = [];
    win.sql.failWhen = (call) => void calls.push(call.query);
    await useChatStore.getState().setActiveConversation('c1');
    win.sql.failWhen = null;
    expect(calls).toHaveLength(1);
    expect(useChatStore.getState().messages.map((m) => m.content)).toEqual(shown);
  });

  it('shows loaded answers without control lines and user messages as stored', async () => {
    const { useChatStore } = await import('./chatStore');
    const insert = storedConversation();
    insert('m1', 'user', '[CTX] typed by me', '2026-01-01T00:00:01Z');
    insert('m2', 'assistant', '[CTX] engine\nThe answer', '2026-01-01T00:00:02Z');
    useChatStore.getState().setActiveConversation('c1');
    await vi.waitFor(() => expect(useChatStore.getState().messages).toHaveLength(2));
    expect(useChatStore.getState().messages.map((m) => m.content)).toEqual(['[CTX] typed by me', 'The answer']);
  });
});

describe('writes', () => {
  it('writes a new conversation before its first message, with foreign keys on', async () => {
    const { useChatStore } = await import('./chatStore');
    const { writesSettled } = await import('./writeChain');
    const c = win.sql.connection();
    expect(c.pragma('foreign_keys', { simple: true })).toBe(1);
    const store = useChatStore.getState();
    store.addConversation(conv('c1'));
    store.setActiveConversation('c1', { skipLoad: true });
    store.addMessage(msg('m1', 'c1', 'user', 'hello'));
    store.addMessage(msg('m22', 'c1', 'assistant', ''));
    await writesSettled();
    expect(c.prepare('SELECT id FROM conversations').all()).toEqual([{ id: 'c1' }]);
    expect(c.prepare('SELECT id FROM messages ORDER BY ts').all()).toEqual([{ id: 'm1' }, { id: 'm22' }]);
  });

  it('puts a conversation back where it was when its delete fails, and says so', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { useChatStore } = await import('./chatStore');
    const { writesSettled } = await import('./writeChain');
    const store = useChatStore.getState();
    for (const id of ['c3', 'c2', 'c1']) store.addConversation(conv(id));
    store.setActiveConversation('c2', { skipLoad: true });
    await writesSettled();
    win.sql.failWhen = (call) => (call.query.startsWith('DELETE') ? 'database is locked' : undefined);
    store.deleteConversation('c2');
    expect(useChatStore.getState().conversations.map((c) => c.id)).toEqual(['c1', 'c3']);
    expect(useChatStore.getState().activeConversationId).toBeNull();
    await vi.waitFor(() => expect(useChatStore.getState().notice).toEqual({ kind: 'deleteFailed', title: 'title c2' }));
    expect(useChatStore.getState().conversations.map((c) => c.id)).toEqual(['c1', 'c2', 'c3']);
  });

  it('deleting a conversation that is not open keeps the messages; the totals are reloaded', async () => {
    const { useChatStore } = await import('./chatStore');
    const { writesSettled } = await import('./writeChain');
    const store = useChatStore.getState();
    store.addConversation(conv('c1'));
    store.addConversation(conv('c2'));
    store.setActiveConversation('c1', { skipLoad: true });
    store.addMessage({ ...msg('m1', 'c1', 'assistant', 'kept'), tokensSaved: 7 });
    store.addMessage({ ...msg('m2', 'c2', 'assistant', 'elsewhere'), tokensSaved: 5 });
    await writesSettled();
    useChatStore.setState({ totalTokensSaved: 12 });
    store.deleteConversation('c2');
    await vi.waitFor(() => expect(useChatStore.getState().totalTokensSaved).toBe(7));
    expect(useChatStore.getState().messages.map((m) => m.id)).toEqual(['m1']);
  });
});

describe('in memory', () => {
  it('adds only positive token counts', async () => {
    const { useChatStore } = await import('./chatStore');
    for (const n of [-5, 0, undefined, Number.NaN]) useChatStore.getState().addTokensSaved(n);
    expect(useChatStore.getState().totalTokensSaved).toBe(0);
    useChatStore.getState().addTokensSaved(4);
    expect(useChatStore.getState().totalTokensSaved).toBe(4);
  });

  it('renaming marks the title as set by hand and keeps the place in the list', async () => {
    const { useChatStore } = await import('./chatStore');
    const store = useChatStore.getState();
    store.addConversation(conv('c2'));
    store.addConversation(conv('c1'));
    store.renameConversation('c2', 'Mine');
    expect(useChatStore.getState().conversations.map((c) => [c.id, c.title, c.autoTitled])).toEqual([
      ['c1', 'title c1', undefined],
      ['c2', 'Mine', false],
    ]);
  });

  it('logout keeps the model, the budget level and a waiting seed prompt', async () => {
    const { useChatStore } = await import('./chatStore');
    const store = useChatStore.getState();
    store.setBudgetLevel(5);
    store.setPendingSeedPrompt({ text: 'hi', autoSend: true });
    store.addMemoryPoint({ turn: 2, memory: 10 });
    store.addConversation(conv('c1'));
    store.setLoading(true);
    store.resetForLogout();
    expect(useChatStore.getState()).toMatchObject({
      selectedModelId: 'gpt-4o-mini',
      budgetLevel: 5,
      pendingSeedPrompt: { text: 'hi', autoSend: true },
      conversations: [],
      memoryPoints: [],
      isLoading: false,
      activeConversationId: null,
    });
  });

  it('updates a message by id only, leaving order and others alone', async () => {
    const { useChatStore } = await import('./chatStore');
    const store = useChatStore.getState();
    store.setMessages([msg('a', 'c', 'user', 'x'), msg('b', 'c', 'assistant', 'He')]);
    store.updateMessageContent('b', 'llo');
    store.updateMessage('b', { tokensSaved: 3 });
    store.updateMessage('zz', { content: 'nope' });
    expect(useChatStore.getState().messages.map((m) => [m.id, m.content, m.tokensSaved])).toEqual([
      ['a', 'x', 0],
      ['b', 'Hello', 3],
    ]);
  });
});
