// The full list of models the account may use (provider, prices, limits, capabilities), for the
// provider and key screens, and its grouping by provider.
import { invoke } from '../host';
import { getAccessToken } from '../account';
import { getWebBase } from '../foundation/urls';

export type ProviderType = 'llm' | 'proxy' | 'aggregator';

export interface RichModel {
  id: string;
  provider_id: string;
  provider_name: string;
  provider_type?: ProviderType;
  display_name: string;
  description: string;
  input_price_per_1k_usd: number;
  output_price_per_1k_usd: number;
  max_context_tokens: number;
  max_output_tokens: number;
  tier: string;
  supports_streaming: boolean;
  supports_vision: boolean;
  supports_tool_use: boolean;
  sort_order: number;
}

export interface RichAllowedModels {
  models: RichModel[];
  filtered_by: string;
  customer_type: 'api' | 'credit';
  use_proxy: boolean;
  app: string;
  count: number;
  fetched_at: string;
}

export interface ProviderGroup {
  provider_id: string;
  provider_name: string;
  type?: ProviderType;
  models: RichModel[];
}

export const RICH_TTL_MS = 30_000;

let cache: { data: RichAllowedModels; fetchedAtMs: number } | null = null;

type Fields = Record<string, unknown>;

function isObject(value: unknown): value is Fields {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// The snake_case field, else the camelCase one; undefined when neither is there.
function pick(fields: Fields, snake: string, camel?: string): unknown {
  if (fields[snake] !== undefined) return fields[snake];
  return camel === undefined ? undefined : fields[camel];
}

function text(value: unknown, fallback = ''): string {
  if (value === undefined || value === null) return fallback;
  return typeof value === 'string' ? value : typeof value === 'object' ? JSON.stringify(value) : String(value);
}

function num(value: unknown): number {
  if (value === undefined || value === null) return 0;
  const n = Number(value);
  return Number.isFinite(n) ? n : 0;
}

const PROVIDER_TYPES: readonly string[] = ['llm', 'proxy', 'aggregator'];

export function readRichModel(fields: Fields): RichModel {
  const id = text(fields.id);
  const type = pick(fields, 'provider_type', 'providerType');
  const model: RichModel = {
    id,
    provider_id: text(pick(fields, 'provider_id', 'providerId')),
    provider_name: text(pick(fields, 'provider_name', 'providerName')),
    display_name: text(pick(fields, 'display_name', 'displayName'), id),
    description: text(fields.description),
    input_price_per_1k_usd: num(pick(fields, 'input_price_per_1k_usd', 'inputPricePer1kUsd')),
    output_price_per_1k_usd: num(pick(fields, 'output_price_per_1k_usd', 'outputPricePer1kUsd')),
    max_context_tokens: num(pick(fields, 'max_context_tokens', 'maxContextTokens')),
    max_output_tokens: num(pick(fields, 'max_output_tokens', 'maxOutputTokens')),
    tier: text(fields.tier),
    supports_streaming: Boolean(pick(fields, 'supports_streaming', 'supportsStreaming')),
    supports_vision: Boolean(pick(fields, 'supports_vision', 'supportsVision')),
    supports_tool_use: Boolean(pick(fields, 'supports_tool_use', 'supportsToolUse')),
    sort_order: num(pick(fields, 'sort_order', 'sortOrder')),
  };
  if (typeof type === 'string' && PROVIDER_TYPES.includes(type)) model.provider_type = type as ProviderType;
  return model;
}

export function readRichAllowedModels(answer: unknown): RichAllowedModels {
  const fields = isObject(answer) ? answer : {};
  const models = (Array.isArray(fields.models) ? fields.models : [])
    .filter(isObject)
    .map(readRichModel)
    .filter((model) => model.id !== '' && model.provider_id !== '');
  const useProxy = pick(fields, 'use_proxy', 'useProxy');
  return {
    models,
    filtered_by: text(pick(fields, 'filtered_by', 'filteredBy')),
    customer_type: fields.customer_type === 'api' ? 'api' : 'credit',
    use_proxy: useProxy === undefined ? true : Boolean(useProxy),
    app: text(fields.app, 'kvx'),
    count: models.length,
    fetched_at: text(fields.fetched_at, new Date().toISOString()),
  };
}

export async function fetchAllowedModelsRich(force = false): Promise<RichAllowedModels | null> {
  if (!force && cache && Date.now() - cache.fetchedAtMs < RICH_TTL_MS) return cache.data;
  const token = await getAccessToken();
  if (!token) return null;
  try {
    const response = await invoke('http_request', {
      req: {
        url: `${getWebBase()}/api/me/allowed-models?app=kvx`,
        method: 'GET',
        headers: { Authorization: `Bearer ${token}`, Accept: 'application/json' },
        body: null,
      },
    });
    if (response.status !== 200) return null;
    const data = readRichAllowedModels(JSON.parse(response.body));
    cache = { data, fetchedAtMs: Date.now() };
    return data;
  } catch (error) {
    console.warn('[providersApi] fetchAllowedModelsRich failed:', error);
    return null;
  }
}

export function invalidateAllowedModelsRich(): void {
  cache = null;
}

const collator = new Intl.Collator();

export function groupByProvider(models: RichModel[]): ProviderGroup[] {
  const groups = new Map<string, ProviderGroup>();
  for (const model of models) {
    let group = groups.get(model.provider_id);
    if (!group) {
      group = {
        provider_id: model.provider_id,
        provider_name: model.provider_name || model.provider_id,
        models: [],
      };
      if (model.provider_type) group.type = model.provider_type;
      groups.set(model.provider_id, group);
    } else if (!group.type && model.provider_type) group.type = model.provider_type;
    group.models.push(model);
  }
  const list = [...groups.values()];
  for (const group of list) {
    group.models.sort((a, b) => a.sort_order - b.sort_order || collator.compare(a.display_name, b.display_name));
  }
  return list.sort((a, b) => collator.compare(a.provider_name, b.provider_name));
}
