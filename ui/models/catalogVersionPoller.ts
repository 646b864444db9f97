// Watches the catalogue's version and, when it changes, drops the allowed-models caches and reloads the
// model store, so a model added or withdrawn at the maker shows up within one poll.
import { apiRequest } from '../foundation/apiRequest';
import { invalidateAllowedModels } from './allowedModels';
import { invalidateAllowedModelsRich } from './providersApi';
import { useModelStore } from './modelStore';

export const POLL_INTERVAL_MS = 30_000;

// The version as JSON text: the answer may give any JSON value, and two answers of equal value (an
// object included) count as the same version.
let lastVersion: string | null = null;
let interval: ReturnType<typeof setInterval> | null = null;
let polling = false;
let focusListenerInstalled = false;

function meaningful(version: unknown): boolean {
  return version !== undefined && version !== null && version !== '' && version !== 0 && version !== false;
}

export async function pollCatalogVersion(): Promise<void> {
  if (polling) return;
  polling = true;
  try {
    const response = await apiRequest('/api/catalog/v1/version');
    if (response.status !== 200) return;
    const answer: unknown = JSON.parse(response.body);
    const version =
      typeof answer === 'object' && answer !== null ? (answer as { version?: unknown }).version : undefined;
    if (!meaningful(version)) return;
    const seen = JSON.stringify(version);
    if (lastVersion === null) {
      lastVersion = seen;
      return;
    }
    if (seen === lastVersion) return;
    lastVersion = seen;
    invalidateAllowedModels();
    invalidateAllowedModelsRich();
    try {
      await useModelStore.getState().loadAllowedModels();
      await useModelStore.getState().loadModels();
    } catch (error) {
      console.warn('[catalogVersionPoller] reload failed:', error);
    }
  } catch {
    // A poll that gets no usable answer ends quietly; the next tick asks again.
  } finally {
    polling = false;
  }
}

export function startCatalogVersionPolling(): void {
  if (interval !== null) return;
  void pollCatalogVersion();
  interval = setInterval(() => {
    if (document.visibilityState === 'visible') void pollCatalogVersion();
  }, POLL_INTERVAL_MS);
  if (!focusListenerInstalled) {
    focusListenerInstalled = true;
    window.addEventListener('focus', () => void pollCatalogVersion());
  }
}

export function stopCatalogVersionPolling(): void {
  if (interval !== null) clearInterval(interval);
  interval = null;
  lastVersion = null;
}
