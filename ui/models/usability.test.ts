import type { AllowedModelsResult } from './allowedModels';
import type { ModelPreference } from './modelPreferences';
import { displayableModels, displayModels, type Model, type RoutingSettings } from './usability';

const model = (id: string, providerKey: string, extra: Partial<Model> = {}): Model => ({
  id,
  name: id,
  provider: providerKey.toUpperCase(),
  providerKey,
  inputPricePer1k: 0.001,
  outputPricePer1k: 0.002,
  available: true,
  ...extra,
});

const pref = (modelId: string, extra: Partial<ModelPreference> = {}): ModelPreference => ({
  modelId,
  isHidden: false,
  isFavorite: false,
  sortOrder: null,
  lastUsedUtc: null,
  ...extra,
});

const credits: RoutingSettings = {
  apiMode: 'corvina-credits',
  useProxy: true,
  providerKeys: [],
  creditBalance: 5,
  creditBalanceKnown: true,
};

const MODELS = [model('a1', 'anthropic'), model('o1', 'openai'), model('old', 'openai', { available: false })];

const reasons = (
  settings: Partial<RoutingSettings>,
  allowed: AllowedModelsResult | null = null,
  preferences: ModelPreference[] = [],
  models = MODELS,
) =>
  Object.fromEntries(
    displayableModels(models, preferences, allowed, { ...credits, ...settings }).map((m) => [
      m.id,
      [m.disabledReason ?? 'ok', m.missingProvider, m.unavailableReason, m.filteredBy].filter((x) => x !== undefined),
    ]),
  );

const meta = (
  id: string,
  availableForUser: boolean,
  unavailableReason: string | null = null,
  isDeprecated = false,
) => ({
  [id]: { id, availableForUser, unavailableReason, isDeprecated },
});

describe('usability', () => {
  it.each([
    ['credits with a balance', {}, null, { a1: ['ok'], o1: ['ok'], old: ['deprecated'] }],
    ['credits at 0', { creditBalance: 0 }, null, { a1: ['low-balance'], o1: ['low-balance'], old: ['deprecated'] }],
    ['credits at 0.01', { creditBalance: 0.01 }, null, { a1: ['ok'], o1: ['ok'], old: ['deprecated'] }],
    [
      'balance not read yet',
      { creditBalance: 0, creditBalanceKnown: false },
      null,
      { a1: ['ok'], o1: ['ok'], old: ['deprecated'] },
    ],
    [
      'own key, inactive entry',
      { apiMode: 'own-key', providerKeys: [{ provider: 'anthropic', active: false, key: 'k' }] },
      null,
      { a1: ['no-provider-key', 'ANTHROPIC'], o1: ['no-provider-key', 'OPENAI'], old: ['deprecated'] },
    ],
    [
      'own key direct, synced entry without a key',
      { apiMode: 'own-key', useProxy: false, providerKeys: [{ provider: 'anthropic', active: true, key: '' }] },
      null,
      { a1: ['no-provider-key', 'ANTHROPIC'], o1: ['no-provider-key', 'OPENAI'], old: ['deprecated'] },
    ],
    [
      'own key through the proxy, synced entry without a key',
      { apiMode: 'own-key', useProxy: true, providerKeys: [{ provider: 'anthropic', active: true, key: '' }] },
      null,
      { a1: ['ok'], o1: ['no-provider-key', 'OPENAI'], old: ['deprecated'] },
    ],
    [
      'own key ignores the balance',
      { apiMode: 'own-key', creditBalance: 0, providerKeys: [{ provider: 'openai', active: true, key: 'k' }] },
      null,
      { a1: ['no-provider-key', 'ANTHROPIC'], o1: ['ok'], old: ['deprecated'] },
    ],
    [
      'an id list disables the others',
      {},
      { allowedModelIds: ['a1'], filteredBy: 'plan', meta: {} },
      { a1: ['ok'], o1: ['not-allowed-for-customer-type', 'plan'], old: ['not-allowed-for-customer-type', 'plan'] },
    ],
    [
      'meta: no master key even in credit mode',
      {},
      {
        allowedModelIds: ['o1'],
        filteredBy: '',
        meta: { ...meta('a1', false, 'no_provider_master_key'), ...meta('o1', true) },
      },
      {
        a1: ['no-provider-key', 'ANTHROPIC', 'no_provider_master_key'],
        o1: ['ok'],
        old: ['not-allowed-for-customer-type', ''],
      },
    ],
    [
      'meta: no reason',
      {},
      { allowedModelIds: [], filteredBy: 'team', meta: meta('a1', false) },
      {
        a1: ['not-allowed-for-customer-type', 'not_allowed_for_customer_type', 'team'],
        o1: ['not-allowed-for-customer-type', 'team'],
        old: ['not-allowed-for-customer-type', 'team'],
      },
    ],
    [
      'meta: deprecated',
      {},
      {
        allowedModelIds: ['o1'],
        filteredBy: '',
        meta: { ...meta('a1', false, null, true), ...meta('o1', true), ...meta('old', true) },
      },
      { a1: ['deprecated'], o1: ['ok'], old: ['deprecated'] },
    ],
    [
      'meta available skips the id list',
      { creditBalance: 0 },
      { allowedModelIds: [], filteredBy: '', meta: meta('a1', true) },
      { a1: ['low-balance'], o1: ['not-allowed-for-customer-type', ''], old: ['not-allowed-for-customer-type', ''] },
    ],
  ] as [string, Partial<RoutingSettings>, AllowedModelsResult | null, Record<string, string[]>][])(
    '%s',
    (_name, settings, allowed, expected) => {
      expect(reasons(settings, allowed)).toEqual(expected);
    },
  );

  it('leaves hidden models out, favourites included', () => {
    expect(Object.keys(reasons({}, null, [pref('a1', { isHidden: true, isFavorite: true })]))).toEqual(['o1', 'old']);
  });
});

describe('order', () => {
  const now = Date.parse('2026-03-01T08:00:00Z');
  const daysAgo = (d: number) => new Date(now - d * 86_400_000).toISOString();
  const ids = (models: Model[], preferences: ModelPreference[], settings: Partial<RoutingSettings> = {}) =>
    displayableModels(models, preferences, null, { ...credits, ...settings }).map((m) => m.id);

  it.each([
    ['names in locale order without preferences', [model('b', 'x'), model('a', 'x')], [], ['a', 'b']],
    [
      'yesterday before last week',
      [model('w', 'x'), model('y', 'x')],
      [pref('w', { lastUsedUtc: daysAgo(7) }), pref('y', { lastUsedUtc: daysAgo(1) })],
      ['y', 'w'],
    ],
    [
      'an order beats use time',
      [model('u', 'x'), model('s', 'x')],
      [pref('u', { lastUsedUtc: daysAgo(0) }), pref('s', { sortOrder: 5 })],
      ['s', 'u'],
    ],
    [
      'the smaller order first',
      [model('p', 'x'), model('q', 'x')],
      [pref('p', { sortOrder: 9 }), pref('q', { sortOrder: 2 })],
      ['q', 'p'],
    ],
    [
      'favourites first, an unreadable time counts as never',
      [model('n', 'x'), model('f', 'x'), model('z', 'x')],
      [
        pref('f', { isFavorite: true }),
        pref('n', { lastUsedUtc: 'yesterday' }),
        pref('z', { lastUsedUtc: daysAgo(3) }),
      ],
      ['f', 'z', 'n'],
    ],
    [
      'enabled before disabled, a disabled favourite after the enabled ones',
      [model('d', 'x', { available: false }), model('e', 'x')],
      [pref('d', { isFavorite: true })],
      ['e', 'd'],
    ],
  ] as [string, Model[], ModelPreference[], string[]][])('%s', (_name, models, preferences, expected) => {
    expect(ids(models, preferences)).toEqual(expected);
  });

  it('display models ignore the allowed answer and the balance and keep the order without the enabled key', () => {
    const models = [model('d', 'x', { available: false }), model('e', 'x'), model('f', 'x')];
    expect(
      displayModels(models, [pref('f', { isFavorite: true })], {
        apiMode: 'corvina-credits',
        useProxy: true,
        providerKeys: [],
      }).map((m) => m.id),
    ).toEqual(['f', 'e']);
  });
});
