// Brand colours that the maker can restyle without a release: fetched from the web site and written
// onto the document's custom properties, where they override the stylesheet's values.
import { apiRequest } from './apiRequest';
import { useSettingsStore, type SettingsStore } from './settingsStore';
import { isObject } from './json';

export interface DesignTokenSet {
  tokens: Record<string, unknown>;
  etag: string | null;
  fetchedAtMs: number;
}

const CACHE_LIFETIME_MS = 900_000;
const FOCUS_CHECK_INTERVAL_MS = 300_000;
const TOKEN_NAME = /^corvina(-[a-z0-9]+){1,3}$/;

// Per window, in memory only: every start fetches anew without a tag.
let cache: DesignTokenSet | null = null;
let lastFocusCheckMs = 0;

// A list is taken as a set too (its entries by index), as it always was.
function isTokenSet(value: unknown): value is Record<string, unknown> {
  return isObject(value) || Array.isArray(value);
}

export async function fetchDesignTokens(store: SettingsStore = useSettingsStore): Promise<DesignTokenSet | null> {
  const headers: Record<string, string> = {};
  if (cache?.etag) headers['If-None-Match'] = cache.etag;
  let response;
  try {
    response = await apiRequest('/api/design-tokens?app=kvx', { headers, store });
  } catch (error) {
    console.warn('[designTokens] fetch error:', error);
    return cache;
  }
  if (response.status === 304 && cache) return { ...cache, fetchedAtMs: Date.now() };
  if (response.status === 404) return cache;
  if (response.status !== 200) {
    console.warn('[designTokens] /api/design-tokens returned ' + response.status);
    return cache;
  }
  try {
    const body: unknown = JSON.parse(response.body);
    const taken = isTokenSet(body) && isTokenSet(body.tokens) ? body.tokens : body;
    if (!isTokenSet(taken)) throw new Error('the answer holds no token set');
    return { tokens: taken as Record<string, unknown>, etag: response.headers.etag ?? null, fetchedAtMs: Date.now() };
  } catch (error) {
    console.warn('[designTokens] parse error:', error);
    return cache;
  }
}

// Sets each brand colour of the set; names outside the brand pattern and values the engine does not take
// as a colour are skipped, so a set can never write anything but a colour.
export function applyDesignTokens(tokens: Record<string, unknown>, root: HTMLElement = document.documentElement): void {
  const supports = globalThis.CSS?.supports?.bind(globalThis.CSS);
  for (const [name, value] of Object.entries(tokens)) {
    if (typeof value !== 'string' || value === '' || !TOKEN_NAME.test(name)) continue;
    if (!supports || !supports('color', value)) continue;
    root.style.setProperty(`--color-${name}`, value);
  }
}

export async function bootstrapDesignTokens(store: SettingsStore = useSettingsStore): Promise<void> {
  const result = await fetchDesignTokens(store);
  if (!result) return;
  cache = result;
  applyDesignTokens(result.tokens);
}

// Refetches on focus, at most every 5 minutes and only when the set held is older than 15 minutes.
export function installDesignTokensFocusSync(store: SettingsStore = useSettingsStore): () => void {
  const onFocus = () => {
    const now = Date.now();
    if (now - lastFocusCheckMs < FOCUS_CHECK_INTERVAL_MS) return;
    lastFocusCheckMs = now;
    if (cache && now - cache.fetchedAtMs < CACHE_LIFETIME_MS) return;
    void bootstrapDesignTokens(store);
  };
  window.addEventListener('focus', onFocus);
  return () => window.removeEventListener('focus', onFocus);
}
