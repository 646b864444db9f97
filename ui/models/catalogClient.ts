// The public model catalogue of the maker's account service, kept for the life of the window, with its
// look-ups and the recognition of a provider from the shape of an API key.
import type { ApiResponse } from '../host';
import { sendHttpRequest } from '../foundation/httpRequest';
import { DEFAULT_AUTH_BASE, catalogueBaseOf } from '../foundation/serviceAddresses';
import { useSettingsStore } from '../foundation/settingsStore';
import { compileKeyPattern, type KeyPattern } from './keyPattern';

export interface CatalogProvider {
  id: string;
  display_name: string;
  api_base_url: string;
  api_key_regex?: string;
  api_key_prefix?: string;
}

export interface CatalogModel {
  id: string;
  display_name: string;
  provider_id: string;
  input_price_per_1k_usd: number;
  output_price_per_1k_usd: number;
  is_deprecated: boolean;
  categories?: string[];
  tier: string;
  max_context_tokens: number;
  max_output_tokens?: number;
}

export interface CatalogCategory {
  code: string;
  display_name_en: string;
  display_name_nb: string;
}

export interface CatalogBootstrap {
  providers: CatalogProvider[];
  models: CatalogModel[];
  defaults: Record<string, string>;
  categories?: CatalogCategory[];
}

interface CatalogCacheEntry {
  data: CatalogBootstrap;
  etag: string | null;
  fetchedAtMs: number;
}

export const APP_SHORT_NAME = 'kvx';
export const CATALOG_TTL_MS = 900_000;
const DETECTION_CACHE_SIZE = 50;
// Keys are short; a longer text is cut before any pattern sees it.
export const KEY_PATTERN_INPUT_LIMIT = 512;

let cacheEntry: CatalogCacheEntry | null = null;
const detectionCache = new Map<string, string | null>();

export function catalogBaseUrl(): string {
  return catalogueBaseOf(useSettingsStore.getState().authUrl || DEFAULT_AUTH_BASE);
}

function bootstrapUrl(): string {
  return `${catalogBaseUrl()}/bootstrap?app=${APP_SHORT_NAME}`;
}

function headerOf(headers: Record<string, string>, name: string): string | null {
  const value = headers[name.toLowerCase()] ?? headers.ETag ?? headers.Etag;
  return typeof value === 'string' ? value : null;
}

function parseBootstrap(body: string): CatalogBootstrap {
  const parsed: unknown = JSON.parse(body);
  const fields = (typeof parsed === 'object' && parsed !== null ? parsed : {}) as Record<string, unknown>;
  if (!Array.isArray(fields.providers) || !Array.isArray(fields.models) || !fields.defaults) {
    throw new Error('bootstrap response missing required fields');
  }
  return parsed as CatalogBootstrap;
}

// One fetch of the bootstrap; gives the entry the cache should hold afterwards (null: none).
export async function fetchCatalogBootstrap(): Promise<CatalogCacheEntry | null> {
  const previous = cacheEntry;
  const headers: Record<string, string> = { Accept: 'application/json' };
  if (previous?.etag) headers['If-None-Match'] = previous.etag;
  let response: ApiResponse;
  try {
    response = await sendHttpRequest(bootstrapUrl(), { method: 'GET', headers });
  } catch (error) {
    console.warn('[catalog] bootstrap network error:', error);
    return previous;
  }
  if (response.status === 304 && previous) return { ...previous, fetchedAtMs: Date.now() };
  if (response.status !== 200) {
    console.warn(`[catalog] bootstrap returned ${response.status}, keeping cache`);
    return previous;
  }
  let data: CatalogBootstrap;
  try {
    data = parseBootstrap(response.body);
  } catch (error) {
    console.warn('[catalog] bootstrap parse error, keeping cache:', error);
    return previous;
  }
  if (data.models.length === 0 && previous) {
    console.warn('[catalog] bootstrap returned empty models array, keeping cache');
    return { ...previous, fetchedAtMs: Date.now() };
  }
  return { data, etag: headerOf(response.headers, 'etag'), fetchedAtMs: Date.now() };
}

export async function getCatalog(): Promise<CatalogBootstrap | null> {
  if (cacheEntry && Date.now() - cacheEntry.fetchedAtMs < CATALOG_TTL_MS) return cacheEntry.data;
  const entry = await fetchCatalogBootstrap();
  if (entry) cacheEntry = entry;
  return entry?.data ?? null;
}

// Forgets the catalogue (its entity tag included) and fetches it unconditionally.
export async function refresh(): Promise<CatalogBootstrap | null> {
  cacheEntry = null;
  return getCatalog();
}

export async function getProviders(): Promise<CatalogProvider[]> {
  return (await getCatalog())?.providers ?? [];
}

export async function getModels(): Promise<CatalogModel[]> {
  return (await getCatalog())?.models ?? [];
}

export async function getModel(modelId: string): Promise<CatalogModel | null> {
  return (await getModels()).find((model) => model.id === modelId) ?? null;
}

export async function getDefaults(): Promise<Record<string, string>> {
  const defaults = (await getCatalog())?.defaults;
  return defaults && typeof defaults === 'object' ? defaults : {};
}

export async function getCategories(): Promise<CatalogCategory[]> {
  const categories = (await getCatalog())?.categories;
  return Array.isArray(categories) ? categories : [];
}

export async function getDefaultModelForProvider(providerId: string): Promise<string | null> {
  const defaults = await getDefaults();
  if (!Object.prototype.hasOwnProperty.call(defaults, providerId)) return null;
  const modelId = defaults[providerId];
  return typeof modelId === 'string' && modelId ? modelId : null;
}

export async function getProviderBaseURL(providerId: string): Promise<string | null> {
  const provider = (await getProviders()).find((p) => p.id === providerId);
  return provider?.api_base_url || null;
}

// Compiled patterns by source text, so a catalogue's patterns are compiled once per window.
const compiledPatterns = new Map<string, KeyPattern | null>();

function patternOf(source: string): KeyPattern | null {
  if (!compiledPatterns.has(source)) compiledPatterns.set(source, compileKeyPattern(source));
  return compiledPatterns.get(source) ?? null;
}

// The provider whose expression, else whose prefix, fits the key, in catalogue order.
export function detectProviderIn(providers: CatalogProvider[], apiKey: string): string | null {
  if (!apiKey) return null;
  const tested = apiKey.slice(0, KEY_PATTERN_INPUT_LIMIT);
  for (const provider of providers) {
    if (typeof provider.api_key_regex !== 'string' || !provider.api_key_regex) continue;
    if (patternOf(provider.api_key_regex)?.test(tested)) return provider.id;
  }
  for (const provider of providers) {
    const prefix = provider.api_key_prefix;
    if (typeof prefix === 'string' && prefix && apiKey.startsWith(prefix)) return provider.id;
  }
  return null;
}

export async function detectProviderFromCatalog(apiKey: string): Promise<string | null> {
  if (!apiKey) return null;
  return detectProviderIn(await getProviders(), apiKey);
}

export async function detectProvider(apiKey: string): Promise<string | null> {
  if (!apiKey) return null;
  if (detectionCache.has(apiKey)) {
    const remembered = detectionCache.get(apiKey) ?? null;
    detectionCache.delete(apiKey);
    detectionCache.set(apiKey, remembered);
    return remembered;
  }
  const provider = await detectProviderFromCatalog(apiKey);
  if (provider === null) {
    console.warn(
      '[api] detectProvider: unknown key prefix, no match in catalog. Set provider manually in Settings → Providers.',
    );
  }
  if (!detectionCache.has(apiKey) && detectionCache.size >= DETECTION_CACHE_SIZE) {
    const oldest = detectionCache.keys().next().value;
    if (oldest !== undefined) detectionCache.delete(oldest);
  }
  detectionCache.delete(apiKey);
  detectionCache.set(apiKey, provider);
  return provider;
}
