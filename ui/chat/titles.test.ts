import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openTestWindow, setUserId, type TestWindow } from '../foundation/testWindow';
import { httpResponse } from '../host/fakeHost';
import type { ApiRequest } from '../host';
import type { Message } from '../foundation/persistence';
import { cleanTitle } from './titles';

// Each test opens a fresh window (modules, database); a loaded machine needs more than the default.
vi.setConfig({ testTimeout: 30_000 });

describe('cleanTitle', () => {
  it.each([
    ['quoted sentence with Title: and a full stop', '"Title: Budget for the Oslo trip."', 'Budget for the Oslo trip'],
    ['backticks and single quotes', "`'Skatt på bær'`", 'Skatt på bær'],
    [
      'ten words become eight',
      'one two three four five six seven eight nine ten',
      'one two three four five six seven eight',
    ],
    ['seventy characters become sixty', 'x'.repeat(70), 'x'.repeat(60)],
    ['own spacing kept up to eight words', 'Tax  rules', 'Tax  rules'],
    ['one character is no title', '"A."', null],
    ['empty', '   ', null],
    ['a run of end punctuation', 'Weather?!...', 'Weather'],
  ])('%s', (_name, raw, expected) => {
    expect(cleanTitle(raw)).toBe(expected);
  });
});

describe('maybeAutoTitle', () => {
  let win: TestWindow;
  let seen: ApiRequest[];
  let answer = 'Trip planning';
  beforeEach(async () => {
    win = await openTestWindow();
    await (await import('../foundation/db')).getDb();
    setUserId(win.sql, 'u1');
    seen = win.host.scriptHttp(() => httpResponse(200, { choices: [{ message: { content: answer } }] }));
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    win.dispose();
    vi.restoreAllMocks();
  });

  async function conversationWith(userMessages: number) {
    const { useChatStore } = await import('../foundation/chatStore');
    const { useSettingsStore } = await import('../foundation/settingsStore');
    useSettingsStore.setState({ corvinaApiKey: 'kvx_proxy_key', corvinaEndpoint: 'https://api.tamrik.no' });
    const store = useChatStore.getState();
    store.addConversation({ id: 'c1', title: 'First words', createdAt: 'x', updatedAt: 'x' });
    const messages: Message[] = [];
    for (let i = 0; i < userMessages; i++) {
      for (const role of ['user', 'assistant'] as const) {
        messages.push({
          id: `${role}${i}`,
          convId: 'c1',
          role,
          content: `${role} ${i} ${'é'.repeat(500)}`,
          ts: 'x',
          tokensSaved: 0,
          recallCount: 0,
        });
      }
    }
    store.setMessages(messages);
    return useChatStore;
  }

  it.each([
    [4, 0],
    [5, 1],
    [6, 0],
  ])('with %i user messages asks %i time(s)', async (users, requests) => {
    const useChatStore = await conversationWith(users);
    const { maybeAutoTitle } = await import('./titles');
    await maybeAutoTitle('c1');
    expect(seen).toHaveLength(requests);
    expect(useChatStore.getState().conversations[0].title).toBe(requests ? 'Trip planning' : 'First words');
  });

  it('asks the proxy with the last four messages cut to 400 characters and the model gpt-4o-mini', async () => {
    await conversationWith(5);
    const { maybeAutoTitle, TITLE_SYSTEM_PROMPT, TITLE_INSTRUCTION } = await import('./titles');
    await maybeAutoTitle('c1');
    expect(seen[0].url).toBe('https://api.tamrik.no/v1/chat/completions');
    const body = JSON.parse(seen[0].body!) as { model: string; messages: { role: string; content: string }[] };
    expect(body.model).toBe('gpt-4o-mini');
    expect(body.messages.map((m) => m.role)).toEqual(['system', 'user', 'assistant', 'user', 'assistant', 'user']);
    expect(body.messages[0].content).toBe(TITLE_SYSTEM_PROMPT);
    expect(body.messages[1].content).toHaveLength(400);
    expect(body.messages[1].content.startsWith('user 3 ')).toBe(true);
    expect(body.messages[5].content).toBe(TITLE_INSTRUCTION);
  });

  it('leaves a title set by hand, and a failed request, alone', async () => {
    const useChatStore = await conversationWith(5);
    const { maybeAutoTitle } = await import('./titles');
    useChatStore.getState().renameConversation('c1', 'Mine');
    await maybeAutoTitle('c1');
    expect(seen).toHaveLength(0);
    useChatStore.setState({ conversations: [{ id: 'c1', title: 'First words', createdAt: 'x', updatedAt: 'x' }] });
    answer = 'A';
    await maybeAutoTitle('c1');
    expect(useChatStore.getState().conversations[0].title).toBe('First words');
  });
});
