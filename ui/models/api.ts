// One complete, non-streaming chat request, through the maker's proxy or directly to a provider with
// the user's own key, with the answer always in the chat-completions shape; and the proxy's headers.
import type { ApiResponse } from '../host';
import { getAccessToken } from '../account';
import { sendHttpRequest } from '../foundation/httpRequest';
import { DEFAULT_PROXY_BASE } from '../foundation/serviceAddresses';
import { detectProvider, getDefaultModelForProvider, getModel, getProviderBaseURL } from './catalogClient';

export { detectProvider, getDefaultModelForProvider, getProviderBaseURL } from './catalogClient';

export interface ChatMessage {
  role: 'system' | 'user' | 'assistant';
  content: string;
}

export type ToolDefinition = Record<string, unknown>;

export interface ChatCompletionResult {
  // The answer in the chat-completions shape, or an object whose `error` says what went wrong.
  data: ChatCompletionData;
  headers: Record<string, string>;
  status: number;
}

export interface ChatCompletionData {
  id?: string;
  choices?: { message?: { role?: string; content?: string | null }; finish_reason?: string | null }[];
  usage?: { prompt_tokens?: number; completion_tokens?: number; total_tokens?: number };
  error?: { message?: string; [field: string]: unknown };
  [field: string]: unknown;
}

export const PROXY_PROVIDER_ID = 'corvina';
export const MESSAGES_PROVIDER_ID = 'anthropic';
export const OPENAI_BASE = 'https://api.openai.com';
export const ANTHROPIC_VERSION = '2023-06-01';
export const DEFAULT_MAX_TOKENS = 4096;
export const CLIENT_ID = 'kvx';
// The host of the built-in proxy base; the proxy is this host or one below it.
export const PROXY_HOST = new URL(DEFAULT_PROXY_BASE).hostname;

// Decided from the parsed address, not from its text: "https://evil.example/?api.tamrik.no" must not
// receive the proxy key and the access token.
export function isProxyBase(base: string): boolean {
  let url: URL;
  try {
    url = new URL(base);
  } catch {
    return false;
  }
  const host = url.hostname.toLowerCase();
  return url.protocol === 'https:' && (host === PROXY_HOST || host.endsWith(`.${PROXY_HOST}`));
}

// Later maps win over earlier ones for a header of the same name in any letter case.
export function mergeHeaders(...maps: Record<string, string>[]): Record<string, string> {
  const byLowerName = new Map<string, [string, string]>();
  for (const map of maps) {
    for (const [name, value] of Object.entries(map)) byLowerName.set(name.toLowerCase(), [name, value]);
  }
  return Object.fromEntries(byLowerName.values());
}

export async function buildCorvinaProxyHeaders(proxyKey: string): Promise<Record<string, string>> {
  const token = await getAccessToken();
  if (token) return { 'X-Corvina-Key': proxyKey, Authorization: `Bearer ${token}`, 'X-Client-Id': CLIENT_ID };
  console.warn('[api] buildCorvinaProxyHeaders: no OIDC token, falling back to legacy single-key auth');
  return { Authorization: `Bearer ${proxyKey}` };
}

const TAG_RUN = /<[^>]*>/g;

export function parseJsonOrError(body: string, status: number): ChatCompletionData {
  try {
    return JSON.parse(body) as ChatCompletionData;
  } catch {
    if (status >= 400) {
      const text = body.slice(0, 200).replace(TAG_RUN, '').trim();
      return { error: { message: `HTTP ${status}: ${text || 'Server error'}` } };
    }
    return { error: { message: `Unexpected response (not JSON): ${body.slice(0, 100)}` } };
  }
}

function resultOf(response: ApiResponse, data: ChatCompletionData): ChatCompletionResult {
  return { data, headers: response.headers ?? {}, status: response.status };
}

export async function callChatCompletions(
  base: string,
  apiKey: string,
  messages: ChatMessage[],
  model: string,
  extraHeaders: Record<string, string> = {},
  tools?: ToolDefinition[],
): Promise<ChatCompletionResult> {
  const auth = isProxyBase(base) ? await buildCorvinaProxyHeaders(apiKey) : { Authorization: `Bearer ${apiKey}` };
  const body: Record<string, unknown> = { model, messages };
  if (tools && tools.length > 0) {
    body.tools = tools;
    body.tool_choice = 'auto';
  }
  const response = await sendHttpRequest(`${base}/v1/chat/completions`, {
    method: 'POST',
    headers: mergeHeaders({ 'Content-Type': 'application/json' }, auth, extraHeaders),
    body: JSON.stringify(body),
  });
  return resultOf(response, parseJsonOrError(response.body, response.status));
}

function objectOr(value: unknown): Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

async function maxTokensFor(model: string): Promise<number> {
  try {
    const limit = (await getModel(model))?.max_output_tokens;
    return typeof limit === 'number' && limit > 0 ? limit : DEFAULT_MAX_TOKENS;
  } catch {
    return DEFAULT_MAX_TOKENS;
  }
}

export async function callAnthropicMessages(
  base: string,
  apiKey: string,
  messages: ChatMessage[],
  model: string,
  extraHeaders: Record<string, string> = {},
): Promise<ChatCompletionResult> {
  // Every system message is kept, joined by a blank line: pinned documents travel as further system
  // messages and must not be dropped on this route.
  const systemTexts = messages.filter((m) => m.role === 'system').map((m) => m.content);
  const body: Record<string, unknown> = {
    model,
    max_tokens: await maxTokensFor(model),
    messages: messages.filter((m) => m.role !== 'system'),
  };
  if (systemTexts.length > 0) body.system = systemTexts.join('\n\n');
  const response = await sendHttpRequest(`${base}/v1/messages`, {
    method: 'POST',
    headers: mergeHeaders(
      { 'Content-Type': 'application/json', 'x-api-key': apiKey, 'anthropic-version': ANTHROPIC_VERSION },
      extraHeaders,
    ),
    body: JSON.stringify(body),
  });
  const answer = objectOr(parseJsonOrError(response.body, response.status));
  const error = answer.error && typeof answer.error === 'object' ? objectOr(answer.error) : null;
  const usage = objectOr(answer.usage);
  const promptTokens = typeof usage.input_tokens === 'number' ? usage.input_tokens : 0;
  const completionTokens = typeof usage.output_tokens === 'number' ? usage.output_tokens : 0;
  const firstBlock = Array.isArray(answer.content) ? objectOr(answer.content[0]) : {};
  const content =
    typeof firstBlock.text === 'string'
      ? firstBlock.text
      : error && typeof error.message === 'string'
        ? error.message
        : '';
  const data: ChatCompletionData = {
    id: typeof answer.id === 'string' ? answer.id : '',
    choices: error
      ? []
      : [
          {
            message: { role: 'assistant', content },
            finish_reason: typeof answer.stop_reason === 'string' ? answer.stop_reason : 'stop',
          },
        ],
    usage: {
      prompt_tokens: promptTokens,
      completion_tokens: completionTokens,
      total_tokens: promptTokens + completionTokens,
    },
  };
  if (error) data.error = error;
  return resultOf(response, data);
}

export async function chatCompletion(
  baseUrl: string,
  apiKey: string,
  messages: ChatMessage[],
  model: string,
  extraHeaders: Record<string, string> = {},
  tools?: ToolDefinition[],
): Promise<ChatCompletionResult> {
  const viaProxy = isProxyBase(baseUrl);
  const provider = viaProxy ? PROXY_PROVIDER_ID : await detectProvider(apiKey);
  if (!provider) {
    throw new Error('Unable to detect provider from API key — set provider manually in Settings → Providers.');
  }
  const chosenModel = model || (await getDefaultModelForProvider(provider));
  if (!chosenModel) {
    throw new Error(`No default model in catalog for provider "${provider}" — pick a model manually.`);
  }
  if (provider === PROXY_PROVIDER_ID || viaProxy) {
    const base = baseUrl || (await getProviderBaseURL(PROXY_PROVIDER_ID));
    if (!base) throw new Error('Corvina proxy URL not in catalog and no baseURL provided.');
    return callChatCompletions(base, apiKey, messages, chosenModel, extraHeaders, tools);
  }
  const base = !baseUrl || baseUrl === OPENAI_BASE ? (await getProviderBaseURL(provider)) || baseUrl : baseUrl;
  if (!base) throw new Error(`No base URL in catalog for provider "${provider}".`);
  if (provider === MESSAGES_PROVIDER_ID)
    return callAnthropicMessages(base, apiKey, messages, chosenModel, extraHeaders);
  return callChatCompletions(base, apiKey, messages, chosenModel, extraHeaders, tools);
}
