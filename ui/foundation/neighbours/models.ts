// What the foundation and the frame use of the model catalogue and the model store. Until that
// subsystem is built the caches are empty, reloads and polling do nothing; it then turns this file
// into a re-export.
import { invoke } from '../../host';
import type { ApiResponse } from '../../host';

export function invalidateAllowedModels(): void {}

export function invalidateAllowedModelsRich(): void {}

interface ModelStoreActions {
  loadModels(): Promise<void>;
  loadAllowedModels(): Promise<void>;
  loadPreferences(): Promise<void>;
}

const modelStoreActions: ModelStoreActions = {
  async loadModels() {},
  async loadAllowedModels() {},
  async loadPreferences() {},
};

export const useModelStore = { getState: (): ModelStoreActions => modelStoreActions };

export function startCatalogVersionPolling(): void {}

export function stopCatalogVersionPolling(): void {}

// The shared request function: through the host, and through the web view's own request function
// when the host's call fails.
export async function sendHttpRequest(
  url: string,
  init: { method: string; headers?: Record<string, string>; body?: string | null },
): Promise<ApiResponse> {
  const headers = init.headers ?? {};
  const body = init.body ?? null;
  try {
    return await invoke('http_request', { req: { url, method: init.method, headers, body } });
  } catch (hostError) {
    try {
      const response = await fetch(url, { method: init.method, headers, body });
      const responseHeaders: Record<string, string> = {};
      response.headers.forEach((value, name) => (responseHeaders[name.toLowerCase()] = value));
      return { status: response.status, body: await response.text(), headers: responseHeaders };
    } catch {
      throw hostError;
    }
  }
}
