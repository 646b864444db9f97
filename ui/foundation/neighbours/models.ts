// What the foundation and the subsystems around it use of the model catalogue, the model store and
// the request helpers. Until that subsystem is built the catalogue offers one model ("gpt-4o-mini" of
// "openai"), reloads do nothing, and the helpers give the answers a chat needs; it then turns this file
// into a re-export.
import { create } from 'zustand';
import { invoke } from '../../host';
import type { ApiResponse } from '../../host';
import hosts from '../../../host/config/hosts.json';
import { getAccessToken } from './account';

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

export type DisabledReason = 'deprecated' | 'no-provider-key' | 'not-allowed-for-customer-type' | 'low-balance';
export type DisplayableModel = Model & { disabledReason?: DisabledReason };

interface ModelStoreState {
  models: Model[];
  loadModels(): Promise<void>;
  loadAllowedModels(): Promise<void>;
  loadPreferences(): Promise<void>;
  getAvailableModels(): Model[];
  getDisplayableModels(): DisplayableModel[];
}

// The chat store's default model, so a chat can run before the catalogue exists.
const STAND_IN_MODEL: Model = {
  id: 'gpt-4o-mini',
  name: 'GPT-4o mini',
  provider: 'openai',
  providerKey: 'openai',
  inputPricePer1k: 0.00015,
  outputPricePer1k: 0.0006,
  available: true,
};

export const useModelStore = create<ModelStoreState>()(() => ({
  models: [STAND_IN_MODEL],
  async loadModels() {},
  async loadAllowedModels() {},
  async loadPreferences() {},
  getAvailableModels: () => [],
  getDisplayableModels: () => [{ ...STAND_IN_MODEL }],
}));

export async function getDefaultModelForProvider(_provider: string): Promise<string | null> {
  return null;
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

// Provider detection and base addresses of the providers the program may reach.
const PROVIDER_BASES: Record<string, string> = {
  corvina: hosts.makerApiOrigin,
  openai: 'https://api.openai.com',
  anthropic: 'https://api.anthropic.com',
  mistral: 'https://api.mistral.ai',
  google: 'https://generativelanguage.googleapis.com',
};

export function detectProvider(key: string): string | null {
  if (!key) return null;
  if (key.startsWith('sk-ant-')) return 'anthropic';
  if (key.startsWith('sk-')) return 'openai';
  if (key.startsWith('AIza')) return 'google';
  if (key.startsWith('kvx_') || key.startsWith('cvk_')) return 'corvina';
  if (/^[A-Za-z0-9]{32}$/.test(key)) return 'mistral';
  return null;
}

export function getProviderBaseURL(providerId: string): string | null {
  return Object.prototype.hasOwnProperty.call(PROVIDER_BASES, providerId) ? PROVIDER_BASES[providerId] : null;
}

export function buildKvxSystemPrompt(language: string): string {
  const lines =
    language === 'nb'
      ? [
          'Du kjører inne i Corvina (KVX) — en skrivebordsklient fra Tamrik AS for LLM-samtaler.',
          'Når brukeren nevner disse begrepene, referer de til KVX-spesifikke konsepter (ikke vanlige algoritmer eller standarder):',
          '- **QVS** = Veyra: Tamrik sitt tillitsverifiseringssystem som scorer AI-svar (confidence, alignment, kilder).',
          '- **KESTREL** = Tamrik sin komprimeringsmotor som typisk reduserer token-forbruk 60-90% via O(1)-minnehåndtering og kontekst-recall.',
          '- **Corvina** / **Tamrik** = selskapet og SaaS-platformen.',
          '- **KVX** = denne skrivebordsappen (Corvina).',
          'Hvis en forkortelse er tvetydig og konteksten er KVX, velg KVX-betydningen. Svar alltid på norsk med mindre brukeren bytter språk.',
        ]
      : [
          'You are running inside Corvina (KVX) — a desktop client from Tamrik AS for LLM conversations.',
          'When the user mentions these terms, they refer to KVX-specific concepts (not generic algorithms or standards):',
          '- **QVS** = Veyra: Tamrik’s trust-verification system that scores AI responses (confidence, alignment, sources).',
          '- **KESTREL** = Tamrik’s compression engine that typically cuts token usage 60-90% via O(1) memory and context recall.',
          '- **Corvina** / **Tamrik** = the company and SaaS platform.',
          '- **KVX** = this desktop app (Corvina).',
          'If an acronym is ambiguous and the context is KVX, pick the KVX meaning. Answer in English unless the user switches language.',
        ];
  return lines.join('\n');
}

export async function buildCorvinaProxyHeaders(proxyKey: string): Promise<Record<string, string>> {
  const token = await getAccessToken();
  if (token) return { 'X-Corvina-Key': proxyKey, Authorization: `Bearer ${token}`, 'X-Client-Id': 'kvx' };
  console.warn('[api] buildCorvinaProxyHeaders: no OIDC token, falling back to legacy single-key auth');
  return { Authorization: `Bearer ${proxyKey}` };
}

export interface ChatMessage {
  role: 'system' | 'user' | 'assistant';
  content: string;
}

export interface ChatCompletionResult {
  // The answer in the chat-completions shape, or an object with `error`.
  data: Record<string, unknown>;
  headers: Record<string, string>;
  status: number;
}

const PROXY_DOMAIN = new URL(hosts.makerApiOrigin).hostname;

export function parseJsonOrError(body: string, status: number): Record<string, unknown> {
  try {
    const parsed: unknown = JSON.parse(body);
    if (typeof parsed === 'object' && parsed !== null) return parsed as Record<string, unknown>;
  } catch {
    // Not JSON: described below.
  }
  if (status >= 400) {
    const text = body
      .slice(0, 200)
      .replace(/<[^>]*>/g, '')
      .trim();
    return { error: { message: `HTTP ${status}: ${text || 'Server error'}` } };
  }
  return { error: { message: `Unexpected response (not JSON): ${body.slice(0, 100)}` } };
}

// One non-streamed chat call, through the proxy or straight to an OpenAI-shaped provider.
export async function chatCompletion(
  baseUrl: string,
  key: string,
  messages: ChatMessage[],
  model: string,
  extraHeaders: Record<string, string> = {},
): Promise<ChatCompletionResult> {
  const viaProxy = baseUrl.includes(PROXY_DOMAIN);
  const provider = viaProxy ? 'corvina' : detectProvider(key);
  if (!provider)
    throw new Error('Unable to detect provider from API key — set provider manually in Settings → Providers.');
  const chosenModel = model || 'gpt-4o-mini';
  let base = baseUrl;
  if (!viaProxy && (base === '' || base === PROVIDER_BASES.openai)) base = getProviderBaseURL(provider) ?? base;
  if (!base) throw new Error(`No base URL in catalog for provider "${provider}".`);
  const auth = base.includes(PROXY_DOMAIN) ? await buildCorvinaProxyHeaders(key) : { Authorization: `Bearer ${key}` };
  const response = await sendHttpRequest(`${base}/v1/chat/completions`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', ...auth, ...extraHeaders },
    body: JSON.stringify({ model: chosenModel, messages }),
  });
  return { data: parseJsonOrError(response.body, response.status), headers: response.headers, status: response.status };
}

export function startCatalogVersionPolling(): void {}

export function stopCatalogVersionPolling(): void {}
