import { sumConversationSavings } from './PriceMultiplierBar';
import { filterPreferenceModels, type PreferenceFilter } from './ModelPreferencesPanel';
import { listedProviders } from './ProvidersView';
import { formatUsdPrice } from './providerBadges';
import { fillText, shortKeyPrefix } from './texts';
import { readRichAllowedModels } from '../providersApi';
import type { Model } from '../usability';

describe('conversation savings', () => {
  it.each([
    ['list price over charge', [{ customerCharge: 0.1, listpriceUsd: 0.35 }], 3.5, 0],
    ['charge plus savings', [{ customerCharge: 0.1, customerSavings: 0.2 }], 3.0, 0],
    ['no charge', [{ customerCharge: 0, listpriceUsd: 1 }], null, 0],
    ['a base not above the charge', [{ customerCharge: 1, listpriceUsd: 1 }], null, 0],
    ['tokens from the counts', [{ tokensSaved: 0, originalTokens: 1000, compressedTokens: 400 }], null, 600],
    ['a missing count adds nothing', [{ tokensSaved: 0, originalTokens: 1000 }], null, 0],
  ])('%s', (_name, messages, multiplier, tokens) => {
    const sums = sumConversationSavings(messages);
    if (multiplier === null) expect(sums.multiplier).toBeNull();
    else expect(sums.multiplier).toBeCloseTo(multiplier, 10);
    expect(sums.tokensSaved).toBe(tokens);
  });
});

describe('model preferences filter', () => {
  const m = (id: string, extra: Partial<Model> = {}): Model => ({
    id,
    name: `Model ${id}`,
    provider: 'OpenAI',
    providerKey: 'openai',
    inputPricePer1k: 0,
    outputPricePer1k: 0,
    available: true,
    categories: ['fast'],
    ...extra,
  });
  const models = [
    m('a'),
    m('b', { provider: 'Anthropic', providerKey: 'anthropic', categories: [] }),
    m('c', { available: false }),
    m('d', { categories: undefined }),
  ];
  const base = {
    apiMode: 'corvina-credits',
    providerKeys: [],
    allowed: null,
    category: null,
    search: '',
    hideHidden: false,
  };
  const ids = (over: Partial<PreferenceFilter>, prefs = [] as never[]) =>
    filterPreferenceModels(models, prefs, { ...base, ...over }).map((x) => x.id);

  it.each([
    ['nothing set', {}, ['a', 'b', 'd']],
    ['blanks only', { search: '   ' }, ['a', 'b', 'd']],
    ['a trailing blank must match', { search: 'model ' }, ['a', 'b', 'd']],
    ['a blank no name holds', { search: 'a ' }, []],
    ['provider name', { search: 'ANTHRO' }, ['b']],
    ['category', { category: 'fast' }, ['a']],
    ['allowed ids', { allowed: { allowedModelIds: ['b'], filteredBy: '', meta: {} } }, ['b']],
    [
      'an empty id list filters nothing',
      { allowed: { allowedModelIds: [], filteredBy: '', meta: {} } },
      ['a', 'b', 'd'],
    ],
    ['own key without active keys', { apiMode: 'own-key', providerKeys: [{ provider: 'openai', active: false }] }, []],
    ['own key with one', { apiMode: 'own-key', providerKeys: [{ provider: 'anthropic', active: true }] }, ['b']],
  ])('%s', (_name, over, expected) => {
    expect(ids(over)).toEqual(expected);
  });

  it("lowercases a model's texts once, not again on every keystroke", () => {
    let reads = 0;
    const counted = models.map((x) => {
      const copy = { ...x };
      Object.defineProperty(copy, 'name', {
        get: () => {
          reads += 1;
          return x.name;
        },
      });
      return copy;
    });
    const found = ['M', 'Mo', 'Model b'].map((search) =>
      filterPreferenceModels(counted, [], { ...base, search }).map((x) => x.id),
    );
    expect(found).toEqual([['a', 'b', 'd'], ['a', 'b', 'd'], ['b']]);
    // Once for each available model.
    expect(reads).toBe(3);
  });

  it('keeps hidden models unless asked to leave them out', () => {
    const prefs = [{ modelId: 'a', isHidden: true, isFavorite: false, sortOrder: null, lastUsedUtc: null }] as never[];
    expect(ids({}, prefs)).toEqual(['a', 'b', 'd']);
    expect(ids({ hideHidden: true }, prefs)).toEqual(['b', 'd']);
  });
});

describe('providers list', () => {
  const rich = (customer_type: string) =>
    readRichAllowedModels({
      customer_type,
      models: [
        { id: 'a1', provider_id: 'anthropic', provider_name: 'Anthropic' },
        { id: 'o1', provider_id: 'openai', provider_name: 'OpenAI' },
      ],
    });
  const key = (provider: string, active: boolean) =>
    [provider, { provider, active, keyPrefix: 'x', lastTestedAt: null, lastTestStatus: null }] as const;

  it.each([
    ['api: only active keys', 'api', [key('anthropic', true), key('openai', false)], '', ['anthropic'], false],
    ['api: only inactive keys', 'api', [key('openai', false)], '', [], true],
    ['credit: every provider', 'credit', [], '', ['anthropic', 'openai'], false],
    ['a trimmed search', 'credit', [], '  anth ', ['anthropic'], false],
    ['a search that matches nothing', 'credit', [], 'zzz', [], false],
  ] as const)('%s', (_name, type, keys, search, expected, noActive) => {
    const out = listedProviders(rich(type), new Map(keys), search);
    expect(out.groups.map((g) => g.provider_id)).toEqual(expected);
    expect(out.noActiveKeys).toBe(noActive);
  });
});

describe('small formats', () => {
  it.each([
    [0, '0.000000 USD'],
    [0.0025, '0.002500 USD'],
  ])('price %s', (value, text) => expect(formatUsdPrice(value)).toBe(text));

  it.each([
    ['sk-ant-a…', 'sk-ant-a…'],
    ['sk-ant-api03-long', 'sk-ant-a…'],
    ['short', 'short'],
  ])('key prefix %s shows as %s', (prefix, shown) => expect(shortKeyPrefix(prefix)).toBe(shown));

  it('fills both placeholder forms', () => {
    expect(fillText('${provider} and {filteredBy} and {missing}', { provider: 'A', filteredBy: 'B' })).toBe(
      'A and B and {missing}',
    );
  });
});
