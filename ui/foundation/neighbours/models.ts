// What the foundation and the subsystems around it use of the model catalogue, the model store and
// the chat call. Until that subsystem is built the caches are empty, reloads do nothing, no model
// is offered and a chat call fails; it then turns this file into a re-export.
import { create } from 'zustand';
import { invoke } from '../../host';
import type { ApiResponse } from '../../host';

export function invalidateAllowedModels(): void {}

export function invalidateAllowedModelsRich(): void {}

// A model the user can be offered.
export interface Model {
  id: string;
  name: string;
  provider: string;
  providerKey: string;
  inputPricePer1k: number;
  outputPricePer1k: number;
  available: boolean;
  categories?: string[];
  tier?: string;
  contextWindow?: number;
}

interface ModelStoreState {
  models: Model[];
  loadModels(): Promise<void>;
  loadAllowedModels(): Promise<void>;
  loadPreferences(): Promise<void>;
  getAvailableModels(): Model[];
}

export const useModelStore = create<ModelStoreState>()(() => ({
  models: [],
  async loadModels() {},
  async loadAllowedModels() {},
  async loadPreferences() {},
  getAvailableModels: () => [],
}));

export async function getDefaultModelForProvider(_provider: string): Promise<string | null> {
  return null;
}

export interface ChatCompletionResult {
  data: unknown;
  headers: Record<string, string>;
  status: number;
}

export async function chatCompletion(
  _baseURL: string,
  _apiKey: string,
  _messages: { role: string; content: string }[],
  _model: string,
  _extraHeaders: Record<string, string> = {},
): Promise<ChatCompletionResult> {
  throw new Error('Model calls are not available yet.');
}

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

export function startCatalogVersionPolling(): void {}

export function stopCatalogVersionPolling(): void {}
