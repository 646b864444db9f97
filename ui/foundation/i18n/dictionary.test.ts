import { RUNTIME_KEYS } from '../../testing/dictionaryRuntimeKeys';
import { translations } from '../../testing/dictionaries';
import { translate } from './index';
import type { TextTree } from './shape';

// Texts per section in each half once every view has filled its own section.
const SECTION_TEXTS: Record<string, number> = {
  menu: 52,
  sidebar: 10,
  nav: 18,
  reports: 102,
  logs: 38,
  chat: 141,
  costComparison: 6,
  offline: 4,
  footer: 4,
  chatErrors: 2,
  greenAi: 76,
  welcomeCta: 9,
  honestSplit: 8,
  lab: 60,
  analytics: 30,
  dashboard: 60,
  savings: 18,
  settings: 138,
  providers: 75,
  myApiKeys: 36,
  profile: 51,
  creditBalancePage: 30,
  logoutConfirm: 4,
  keyField: 5,
  sessionWarning: 3,
  titleBar: 12,
  common: 12,
  pageHelp: 10,
  agentStatus: 16,
  outbox: 4,
  support: 10,
  knowledge: 34,
  quickchat: 4,
  help: 26,
  scalingProof: 13,
  qvs: 40,
  updates: 9,
  notifications: 24,
  apiSettings: 54,
  billing: 101,
  buyCredits: 14,
  rateLimit: 4,
  corvinaMode: 9,
  onboarding: 30,
  getStarted: 15,
  lowBalance: 8,
  welcome: 4,
  demoMessages: 53,
};

// Keys that code builds at run time, by group. A group is either wholly present or not yet started.
const expand = (pattern: string) => RUNTIME_KEYS[pattern].map((value) => pattern.replace('${}', value));
const RUNTIME_KEY_GROUPS: Record<string, string[]> = {
  budgetLevels: expand('chat.budgetLevel${}'),
  helpCategories: expand('help.categories.${}'),
  demoCategories: expand('demoMessages.categories.${}'),
  demoPrompts: [...expand('demoMessages.${}.label'), ...expand('demoMessages.${}.text')],
  auditCategories: expand('logs.audit.categories.${}'),
};

// Groups whose texts are in already.
const FILLED_RUNTIME_GROUPS = ['helpCategories', 'demoCategories', 'auditCategories'];
// Sections complete already.
const COMPLETE_SECTIONS = ['common', 'savings', 'support', 'apiSettings', 'outbox', 'logs'];

function leaves(tree: TextTree, prefix = ''): Map<string, string> {
  const out = new Map<string, string>();
  for (const [key, value] of Object.entries(tree)) {
    const path = prefix ? `${prefix}.${key}` : key;
    if (typeof value === 'string') out.set(path, value);
    else for (const [p, v] of leaves(value, path)) out.set(p, v);
  }
  return out;
}

function placeholders(text: string): string[] {
  return (text.match(/\$?\{[A-Za-z]+\}/g) ?? []).sort();
}

const enTexts = leaves(translations.en);
const nbTexts = leaves(translations.nb);

describe('dictionary', () => {
  it('has the same 48 sections in both halves', () => {
    const sections = Object.keys(SECTION_TEXTS).sort();
    expect(sections).toHaveLength(48);
    expect(Object.keys(translations.en).sort()).toEqual(sections);
    expect(Object.keys(translations.nb).sort()).toEqual(sections);
  });

  it('holds the same key paths, non-empty texts and the same placeholders in both halves', () => {
    expect([...nbTexts.keys()].sort()).toEqual([...enTexts.keys()].sort());
    for (const [key, english] of enTexts) {
      const norwegian = nbTexts.get(key)!;
      expect(english.length, key).toBeGreaterThan(0);
      expect(norwegian.length, key).toBeGreaterThan(0);
      expect(placeholders(norwegian), key).toEqual(placeholders(english));
      const unique = new Set(placeholders(english));
      expect(unique.size, `${key} repeats a placeholder`).toBe(placeholders(english).length);
    }
  });

  it('nests at most three levels below a section', () => {
    for (const key of enTexts.keys()) expect(key.split('.').length, key).toBeLessThanOrEqual(4);
  });

  it('keeps each section within its size, and the finished sections whole', () => {
    for (const [section, expected] of Object.entries(SECTION_TEXTS)) {
      const count = [...enTexts.keys()].filter((k) => k.startsWith(`${section}.`)).length;
      expect(count, section).toBeLessThanOrEqual(expected);
      if (COMPLETE_SECTIONS.includes(section)) expect(count, section).toBe(expected);
    }
  });

  it('has every run-time key of a started group, and the filled groups are started', () => {
    for (const [group, keys] of Object.entries(RUNTIME_KEY_GROUPS)) {
      const present = keys.filter((k) => enTexts.has(k));
      if (FILLED_RUNTIME_GROUPS.includes(group)) expect(present, group).toEqual(keys);
      else expect(present.length === 0 || present.length === keys.length, group).toBe(true);
    }
  });
});

describe('translate', () => {
  it.each([
    ['en', 'common.close', 'Close'],
    ['nb', 'common.close', 'Lukk'],
    ['en', 'help.categories.getting-started', 'Getting Started'],
    ['nb', 'logs.audit.categories.security', 'Sikkerhet'],
    ['en', 'outbox.pendingCount', '{n} sync pending'],
    // A group, a step below a text, an empty key, a trailing dot, an unknown section.
    ['en', 'help.categories', 'help.categories'],
    ['en', 'common.close.more', 'common.close.more'],
    ['en', '', ''],
    ['en', 'common.', 'common.'],
    ['nb', 'nosuch.key', 'nosuch.key'],
    // Only own entries count.
    ['en', 'chat.constructor', 'chat.constructor'],
    ['en', 'common.toString', 'common.toString'],
    ['en', '__proto__', '__proto__'],
    ['nb', 'common.hasOwnProperty', 'common.hasOwnProperty'],
    // No case folding and no trimming.
    ['en', 'Common.close', 'Common.close'],
    ['en', ' common.close', ' common.close'],
  ] as const)('%s %j gives %j', (language, key, text) => {
    expect(translate(language, key)).toBe(text);
  });

  it('gives keys for a language without a half', () => {
    expect(translate('de' as 'en', 'common.close')).toBe('common.close');
    expect(translate('toString' as 'en', 'common.close')).toBe('common.close');
  });
});

describe('texts given word for word', () => {
  it.each([
    ['en', 'chat.noConversation', 'No active conversation to export.'],
    ['nb', 'chat.noConversation', 'Ingen aktiv samtale å eksportere.'],
    ['nb', 'agentStatus.sectionTitleApproved', 'Mitt Agent-dashbord'],
    ['nb', 'titleBar.balanceTooltip', 'Din nåværende kredittsaldo — klikk for å åpne saldo-siden'],
    // A narrow no-break space keeps "40 %" on one line in English.
    [
      'en',
      'providers.emptyApiBody',
      'Add your own API key for OpenAI, Anthropic or another supported provider to start sending requests on your own keys. Tamrik only takes its 40\u202f% share of the savings — your key, your invoice.',
    ],
  ] as const)('%s %s', (language, key, text) => {
    expect(translate(language, key)).toBe(text);
  });
});
