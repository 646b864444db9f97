import { describe, expect, it } from 'vitest';
import { isTextAttachment } from './attachments';
import { CHAT_COMMANDS, lowBalanceLevel, lowBalanceShown, shouldRearm } from './chatCommands';
import { chooseProviderKey, quickChatTitleFor, quickRoute } from './quickChatLogic';
import { exportFileName, groupConversations, quickChatTitle } from './sidebarLogic';

describe('attachments read as text', () => {
  it.each([
    ['Makefile', '', true],
    ['settings.env', '', true],
    ['.env', '', true],
    ['notes.TXT', '', true],
    ['README', '', false],
    ['photo.PNG', 'image/png', false],
    ['data.bin', 'text/plain', true],
  ])('%s (%s) → %s', (name, type, text) => {
    expect(isTextAttachment(name, type)).toBe(text);
  });
});

describe('low-balance banner', () => {
  const base: Parameters<typeof lowBalanceShown>[0] = {
    dismissed: false,
    apiMode: 'corvina-credits',
    useProxy: false,
    warn: 3,
    balance: 3,
    balanceKnown: true,
  };
  it.each<[string, Partial<typeof base>, boolean]>([
    ['balance equal to the warn threshold', {}, true],
    ['above it', { balance: 3.01 }, false],
    ['no warn threshold', { warn: null, balance: 0 }, false],
    ['own key without proxy (direct mode)', { apiMode: 'own-key' }, false],
    ['own key through the proxy', { apiMode: 'own-key', useProxy: true }, true],
    ['dismissed', { dismissed: true }, false],
    ['a balance not yet known', { balance: 0, balanceKnown: false }, false],
  ])('%s', (_name, change, shown) => {
    expect(lowBalanceShown({ ...base, ...change })).toBe(shown);
  });

  it('levels: equal to critical is still low, 0 is empty', () => {
    expect(lowBalanceLevel(1, 1)).toBe('low');
    expect(lowBalanceLevel(0.99, 1)).toBe('critical');
    expect(lowBalanceLevel(0, 1)).toBe('empty');
    expect(lowBalanceLevel(0.5, null)).toBe('low');
  });

  it('re-arms only above twice the dismissed balance and the threshold', () => {
    expect(shouldRearm(4, 2, 3)).toBe(false);
    expect(shouldRearm(4.01, 2, 3)).toBe(true);
    expect(shouldRearm(1.5, 0.5, 3)).toBe(false);
  });
});

describe('command menu', () => {
  it('keys follow the ids; translations have no description; every prefix ends in ": "', () => {
    expect(CHAT_COMMANDS.map((c) => c.labelKey)).toContain('chat.cmdFixGrammar');
    expect(CHAT_COMMANDS.find((c) => c.id === 'translate-nb')).toMatchObject({
      labelKey: 'chat.cmdTranslateNb',
      descKey: '',
    });
    expect(CHAT_COMMANDS.every((c) => c.prefix.endsWith(': '))).toBe(true);
    expect(CHAT_COMMANDS).toHaveLength(9);
  });
});

describe('chat sidebar', () => {
  it('groups by local calendar day with a fixed clock', () => {
    const now = new Date(2026, 5, 10, 12, 0);
    const at = (d: Date) => ({
      id: d.toISOString(),
      title: '',
      createdAt: d.toISOString(),
      updatedAt: '',
      autoTitled: true,
    });
    const lateYesterday = at(new Date(2026, 5, 9, 23, 59));
    const earlyDayBefore = at(new Date(2026, 5, 8, 0, 1));
    const today = at(new Date(2026, 5, 10, 0, 0));
    const future = at(new Date(2026, 5, 12, 9, 0));
    const broken = { ...today, id: 'x', createdAt: 'not a date' };
    const groups = groupConversations([lateYesterday, earlyDayBefore, today, future, broken], now);
    expect(groups.today).toEqual([today]);
    expect(groups.yesterday).toEqual([lateYesterday]);
    expect(groups.older).toEqual([earlyDayBefore, future, broken]);
  });

  it.each([
    ['⚡ Hello world!', '-Hello-world-.json'],
    ['Æøå', '-.json'],
    ['', 'conversation.json'],
    ['Plan 2026', 'Plan-2026.json'],
  ])('export name of %j is %s', (title, name) => {
    expect(exportFileName(title)).toBe(name);
  });

  it('marks quick-chat titles', () => {
    expect(quickChatTitle('⚡  Hi')).toEqual({ quick: true, shown: 'Hi' });
    expect(quickChatTitle('Hi ⚡')).toEqual({ quick: false, shown: 'Hi ⚡' });
  });
});

describe('quick chat', () => {
  it('titles: 40 characters whole, 41 cut with an ellipsis', () => {
    expect(quickChatTitleFor('a'.repeat(40))).toBe(`⚡ ${'a'.repeat(40)}`);
    expect(quickChatTitleFor('a'.repeat(41))).toBe(`⚡ ${'a'.repeat(40)}…`);
  });

  const keys = [
    { provider: 'anthropic', key: 'sk-ant-x', active: false },
    { provider: 'mistral', key: 'm'.repeat(32), active: true },
    { provider: 'openai', key: 'sk-o', active: true },
  ];
  it('direct route picks an active key of the model’s provider, else the first active key', () => {
    expect(chooseProviderKey(keys, 'openai')).toBe('sk-o');
    expect(chooseProviderKey(keys, 'anthropic')).toBe('m'.repeat(32));
    expect(chooseProviderKey([], 'openai')).toBe('');
  });

  it('the proxy gets the proxy key alone, never a provider secret', () => {
    const common = { corvinaEndpoint: 'https://proxy', providerKey: 'sk-o', baseFor: () => 'https://api.openai.com' };
    expect(quickRoute({ ...common, viaProxy: true, corvinaApiKey: 'kvx_1' })).toEqual({
      kind: 'ready',
      base: 'https://proxy',
      key: 'kvx_1',
    });
    expect(quickRoute({ ...common, viaProxy: true, corvinaApiKey: '' })).toEqual({ kind: 'noCorvinaKey' });
    expect(quickRoute({ ...common, viaProxy: false, corvinaApiKey: 'kvx_1' })).toMatchObject({ key: 'sk-o' });
    expect(quickRoute({ ...common, viaProxy: false, corvinaApiKey: '', providerKey: '' })).toEqual({
      kind: 'noApiKey',
    });
  });
});
