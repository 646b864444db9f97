// Which models the user can pick now, why not, and in which order: pure functions over the models,
// the preferences, the allowed-models answer and the routing settings.
import type { AllowedModelsResult } from './allowedModels';
import type { ModelPreference } from './modelPreferences';

export interface Model {
  id: string;
  name: string;
  // The provider's display name; `providerKey` is its id.
  provider: string;
  providerKey: string;
  inputPricePer1k: number;
  outputPricePer1k: number;
  available: boolean;
  categories?: string[];
  tier?: string;
  contextWindow?: number;
}

export type DisabledReason = 'deprecated' | 'no-provider-key' | 'not-allowed-for-customer-type' | 'low-balance';

export interface DisplayableModel extends Model {
  disabledReason?: DisabledReason;
  missingProvider?: string;
  unavailableReason?: string;
  filteredBy?: string;
}

export interface RoutingSettings {
  apiMode: string;
  useProxy: boolean;
  providerKeys: readonly { provider: string; active: boolean; key?: string }[];
  creditBalance: number;
  // False until the first profile read of the session: an unknown balance is not a low one.
  creditBalanceKnown: boolean;
}

// Providers whose own key can carry a request. Without the proxy the request goes straight to the
// provider, so the entry must hold the key itself; an entry synced from the account may be empty.
export function providersWithUsableKey(
  settings: Omit<RoutingSettings, 'creditBalance' | 'creditBalanceKnown'>,
): Set<string> {
  const directOnly = settings.apiMode === 'own-key' && !settings.useProxy;
  const out = new Set<string>();
  for (const entry of settings.providerKeys) {
    if (entry.active && (!directOnly || Boolean(entry.key))) out.add(entry.provider);
  }
  return out;
}

export function availableModels(
  models: readonly Model[],
  settings: Omit<RoutingSettings, 'creditBalance' | 'creditBalanceKnown'>,
): Model[] {
  if (settings.apiMode !== 'own-key') return models.filter((m) => m.available);
  const keyed = providersWithUsableKey(settings);
  return models.filter((m) => m.available && keyed.has(m.providerKey));
}

function preferenceMap(preferences: readonly ModelPreference[]): Map<string, ModelPreference> {
  const map = new Map<string, ModelPreference>();
  for (const p of preferences) map.set(p.modelId, p);
  return map;
}

export function judgeModel(
  model: Model,
  allowed: AllowedModelsResult | null,
  allowedIds: Set<string> | null,
  settings: RoutingSettings,
  keyed: Set<string>,
): DisplayableModel {
  const hasMeta = allowed !== null && Object.prototype.hasOwnProperty.call(allowed.meta, model.id);
  const meta = hasMeta ? allowed!.meta[model.id] : undefined;
  if (meta && !meta.availableForUser) {
    if (meta.isDeprecated || meta.unavailableReason === 'deprecated') return { ...model, disabledReason: 'deprecated' };
    if (meta.unavailableReason === 'no_provider_key' || meta.unavailableReason === 'no_provider_master_key') {
      return {
        ...model,
        disabledReason: 'no-provider-key',
        missingProvider: model.provider,
        unavailableReason: meta.unavailableReason,
      };
    }
    return {
      ...model,
      disabledReason: 'not-allowed-for-customer-type',
      filteredBy: allowed!.filteredBy || '',
      unavailableReason: meta.unavailableReason ?? 'not_allowed_for_customer_type',
    };
  }
  if (allowed && !hasMeta && !allowedIds!.has(model.id)) {
    return { ...model, disabledReason: 'not-allowed-for-customer-type', filteredBy: allowed.filteredBy || '' };
  }
  if (!model.available) return { ...model, disabledReason: 'deprecated' };
  if (settings.apiMode === 'own-key') {
    if (!keyed.has(model.providerKey)) {
      return { ...model, disabledReason: 'no-provider-key', missingProvider: model.provider };
    }
  } else if (settings.creditBalanceKnown && settings.creditBalance <= 0) {
    return { ...model, disabledReason: 'low-balance' };
  }
  return { ...model };
}

const collator = new Intl.Collator();

function timeOf(iso: string | null | undefined): number {
  if (!iso) return 0;
  const t = Date.parse(iso);
  // An unreadable time counts as never used.
  return Number.isNaN(t) ? 0 : t;
}

interface SortKey<T> {
  item: T;
  disabled: boolean;
  favorite: boolean;
  order: number | null;
  used: number;
}

function comparePreferred<T extends Model>(a: SortKey<T>, b: SortKey<T>, byEnabled: boolean): number {
  if (byEnabled && a.disabled !== b.disabled) return a.disabled ? 1 : -1;
  if (a.favorite !== b.favorite) return a.favorite ? -1 : 1;
  if (a.order !== null && b.order !== null) {
    if (a.order !== b.order) return a.order - b.order;
  } else if (a.order !== null) return -1;
  else if (b.order !== null) return 1;
  if (a.used !== b.used) return b.used - a.used;
  return collator.compare(a.item.name, b.item.name);
}

function sortPreferred<T extends Model>(
  items: T[],
  prefs: Map<string, ModelPreference>,
  disabledOf: (item: T) => boolean,
  byEnabled: boolean,
): T[] {
  const keys: SortKey<T>[] = items.map((item) => {
    const p = prefs.get(item.id);
    return {
      item,
      disabled: disabledOf(item),
      favorite: p?.isFavorite === true,
      order: typeof p?.sortOrder === 'number' ? p.sortOrder : null,
      used: timeOf(p?.lastUsedUtc),
    };
  });
  keys.sort((a, b) => comparePreferred(a, b, byEnabled));
  return keys.map((k) => k.item);
}

export function displayableModels(
  models: readonly Model[],
  preferences: readonly ModelPreference[],
  allowed: AllowedModelsResult | null,
  settings: RoutingSettings,
): DisplayableModel[] {
  const prefs = preferenceMap(preferences);
  const allowedIds = allowed ? new Set(allowed.allowedModelIds) : null;
  const keyed = providersWithUsableKey(settings);
  const judged = models
    .filter((m) => prefs.get(m.id)?.isHidden !== true)
    .map((m) => judgeModel(m, allowed, allowedIds, settings, keyed));
  return sortPreferred(judged, prefs, (m) => m.disabledReason !== undefined, true);
}

export function displayModels(
  models: readonly Model[],
  preferences: readonly ModelPreference[],
  settings: Omit<RoutingSettings, 'creditBalance' | 'creditBalanceKnown'>,
): Model[] {
  const prefs = preferenceMap(preferences);
  const shown = availableModels(models, settings).filter((m) => prefs.get(m.id)?.isHidden !== true);
  return sortPreferred(shown, prefs, () => false, false);
}
