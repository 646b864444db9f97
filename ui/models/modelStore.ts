// The window's model store: the models to offer, joined with the user's preferences and with what the
// account allows, answering which models to show, in which order, and why one cannot be used now.
import { create } from 'zustand';
import { getModelsLastUpdated, loadModels as loadCachedModels, saveModels } from '../foundation/persistence';
import { useSettingsStore } from '../foundation/settingsStore';
import { fetchAllowedModels, getCachedAllowedModels } from './allowedModels';
import { refresh, type CatalogModel, type CatalogProvider } from './catalogClient';
import { loadModelPreferences, saveModelPreferences, type ModelPreference } from './modelPreferences';
import {
  availableModels,
  displayableModels,
  displayModels,
  type DisplayableModel,
  type Model,
  type RoutingSettings,
} from './usability';

export type { DisabledReason, DisplayableModel, Model } from './usability';
export type { ModelPreference } from './modelPreferences';

export interface PreferencePatch {
  isHidden?: boolean;
  isFavorite?: boolean;
  sortOrder?: number | null;
}

export interface ModelStoreState {
  models: Model[];
  preferences: ModelPreference[];
  isLoaded: boolean;
  lastFetched: string | null;
  loadModels(): Promise<void>;
  getAvailableModels(): Model[];
  loadPreferences(): Promise<void>;
  loadAllowedModels(): Promise<void>;
  getPreference(modelId: string): ModelPreference | undefined;
  setPreference(modelId: string, patch: PreferencePatch): void;
  getDisplayModels(): Model[];
  getDisplayableModels(): DisplayableModel[];
}

export function modelFromCatalog(model: CatalogModel, providers: Map<string, CatalogProvider>): Model {
  return {
    id: model.id,
    name: model.display_name,
    provider: providers.get(model.provider_id)?.display_name ?? model.provider_id,
    providerKey: model.provider_id,
    inputPricePer1k: model.input_price_per_1k_usd,
    outputPricePer1k: model.output_price_per_1k_usd,
    available: !model.is_deprecated,
    categories: Array.isArray(model.categories) ? model.categories : [],
    tier: model.tier,
    contextWindow: model.max_context_tokens,
  };
}

function modelFromRow(row: Record<string, unknown>): Model {
  return {
    id: String(row.id),
    name: String(row.name),
    provider: String(row.provider),
    providerKey: String(row.provider_key),
    inputPricePer1k: Number(row.input_price_per_1k),
    outputPricePer1k: Number(row.output_price_per_1k),
    available: Number(row.available) === 1,
  };
}

function routingSettings(): RoutingSettings {
  const s = useSettingsStore.getState();
  return {
    apiMode: s.apiMode,
    useProxy: s.useProxy,
    providerKeys: s.providerKeys,
    creditBalance: s.creditBalance,
    creditBalanceKnown: s.creditBalanceKnown,
  };
}

// One write chain per model: while a write is out, later edits only mark it for another round, which
// sends the preference as it is then. A quick star and unstar thus ends as the user left it.
const writeChains = new Map<string, { again: boolean }>();

function queuePreferenceWrite(modelId: string, current: () => ModelPreference | undefined): void {
  const running = writeChains.get(modelId);
  if (running) {
    running.again = true;
    return;
  }
  const chain = { again: false };
  writeChains.set(modelId, chain);
  void (async () => {
    try {
      do {
        chain.again = false;
        const preference = current();
        if (preference) await saveModelPreferences([preference]);
      } while (chain.again);
    } finally {
      writeChains.delete(modelId);
    }
  })();
}

export const useModelStore = create<ModelStoreState>()((set, get) => ({
  models: [],
  preferences: [],
  isLoaded: false,
  lastFetched: null,

  async loadModels() {
    let loaded = false;
    try {
      const rows = await loadCachedModels();
      if (rows.length > 0) {
        const lastFetched = await getModelsLastUpdated();
        set({ models: rows.map(modelFromRow), isLoaded: true, lastFetched });
        loaded = true;
      }
    } catch {
      // The local cache is only a head start; the catalogue follows.
    }
    try {
      const catalog = await refresh();
      if (catalog && catalog.models.length > 0) {
        const providers = new Map(catalog.providers.map((p) => [p.id, p]));
        const models = catalog.models.map((m) => modelFromCatalog(m, providers));
        set({ models, isLoaded: true, lastFetched: new Date().toISOString() });
        loaded = true;
        try {
          await saveModels(models);
        } catch {
          // The next successful load writes the cache again.
        }
      }
    } catch (error) {
      console.warn('[modelStore] catalog fetch failed, using cache:', error);
    }
    if (!loaded && !get().isLoaded) set({ models: [], isLoaded: true });
  },

  getAvailableModels() {
    return availableModels(get().models, routingSettings());
  },

  async loadPreferences() {
    try {
      set({ preferences: await loadModelPreferences() });
    } catch (error) {
      console.warn('[modelStore] preferences load failed:', error);
    }
  },

  async loadAllowedModels() {
    try {
      await fetchAllowedModels('kvx');
      set({ lastFetched: new Date().toISOString() });
    } catch (error) {
      console.warn('[modelStore] allowed-models load failed:', error);
    }
  },

  getPreference(modelId) {
    return get().preferences.find((p) => p.modelId === modelId);
  },

  setPreference(modelId, patch) {
    const preferences = get().preferences;
    const index = preferences.findIndex((p) => p.modelId === modelId);
    let next: ModelPreference[];
    if (index >= 0) {
      const updated = { ...preferences[index] };
      if (patch.isHidden !== undefined) updated.isHidden = patch.isHidden;
      if (patch.isFavorite !== undefined) updated.isFavorite = patch.isFavorite;
      if (patch.sortOrder !== undefined) updated.sortOrder = patch.sortOrder;
      next = preferences.map((p, i) => (i === index ? updated : p));
    } else {
      next = [
        ...preferences,
        {
          modelId,
          isHidden: patch.isHidden ?? false,
          isFavorite: patch.isFavorite ?? false,
          sortOrder: patch.sortOrder ?? null,
          lastUsedUtc: null,
        },
      ];
    }
    set({ preferences: next });
    queuePreferenceWrite(modelId, () => get().getPreference(modelId));
  },

  getDisplayModels() {
    return displayModels(get().models, get().preferences, routingSettings());
  },

  getDisplayableModels() {
    return displayableModels(get().models, get().preferences, getCachedAllowedModels(), routingSettings());
  },
}));

// The ids of the models the model store would offer, for callers outside React.
export function getAvailableModels(): Model[] {
  return useModelStore.getState().getAvailableModels();
}
