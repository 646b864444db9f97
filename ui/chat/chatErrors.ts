// How a failed chat request reads to the user: the classifier of error texts, the reader of the retry
// delay and the reader of a stream's error payload. Pure: no store, no bridge.
import { isObject } from '../foundation/json';

export type Translate = (key: string) => string;

export function classifyChatError(text: string, options: { isProxyMode: boolean; t: Translate }): string {
  const lower = (text ?? '').toLowerCase();
  const { t, isProxyMode } = options;
  if (
    isProxyMode &&
    lower.includes('auth_error') &&
    (lower.includes('no provider api key') || lower.includes('switch to credits'))
  ) {
    return t('chat.routingTransientError');
  }
  if (
    lower.includes('forbidden_for_customer_type') ||
    lower.includes('not allowed for credit customers') ||
    lower.includes('not allowed for api customers')
  ) {
    return t('chat.modelNotAllowed');
  }
  if (lower.includes('not_found_error') && (lower.includes('model:') || lower.includes('"model"'))) {
    return t('chat.modelNotFound');
  }
  if (lower.includes('api key') || lower.includes('authorization')) return t('chat.noApiKey');
  return `${t('chat.apiError')}: ${text ?? ''}`;
}

const MAX_DELAY_SECONDS = 3600;
const DEFAULT_DELAY_SECONDS = 60;

const leadingInt = (value: unknown): number => {
  if (typeof value !== 'string') return 0;
  const match = /^\s*[+-]?\d+/.exec(value);
  return match ? Number(match[0]) : 0;
};

// The retry delay in whole seconds (1 to 3,600) from a header object, a stream error payload's text, or nothing.
export function retryAfterSeconds(source?: Record<string, unknown> | string | null): number {
  if (source === undefined || source === null) return DEFAULT_DELAY_SECONDS;
  if (typeof source !== 'string') {
    const key = ['retry-after', 'Retry-After', 'RETRY-AFTER'].find((k) => source[k] !== undefined);
    const seconds = key ? leadingInt(source[key]) : 0;
    return seconds > 0 ? Math.min(seconds, MAX_DELAY_SECONDS) : DEFAULT_DELAY_SECONDS;
  }
  let payload: unknown;
  try {
    payload = JSON.parse(source);
  } catch {
    return DEFAULT_DELAY_SECONDS;
  }
  if (!isObject(payload)) return DEFAULT_DELAY_SECONDS;
  if (isObject(payload.headers)) {
    const value = payload.headers['retry-after'] ?? payload.headers['Retry-After'];
    const seconds = leadingInt(value);
    if (seconds > 0) return Math.min(seconds, MAX_DELAY_SECONDS);
  }
  if (typeof payload.body === 'string') {
    let body: unknown = null;
    try {
      body = JSON.parse(payload.body);
    } catch {
      // A body that is not JSON names no delay.
    }
    if (isObject(body)) {
      const value = body.retry_after ?? body.retryAfter;
      if (typeof value === 'number' && value > 0) return Math.min(Math.ceil(value), MAX_DELAY_SECONDS);
    }
  }
  return DEFAULT_DELAY_SECONDS;
}

export interface StreamFailure {
  status: number;
  body: string;
  kind: string;
}

// The `chat-stream-error` payload: {status, body} for an answer outside 200 to 299, {kind, detail} for a
// broken stream, anything else taken as the body.
export function readStreamError(payload: string): StreamFailure {
  let parsed: unknown;
  try {
    parsed = JSON.parse(payload);
  } catch {
    parsed = null;
  }
  if (isObject(parsed) && typeof parsed.status === 'number') {
    return { status: parsed.status, body: typeof parsed.body === 'string' ? parsed.body : '', kind: '' };
  }
  if (isObject(parsed) && typeof parsed.kind === 'string') {
    return { status: 0, body: typeof parsed.detail === 'string' ? parsed.detail : '', kind: parsed.kind };
  }
  return { status: 0, body: typeof payload === 'string' ? payload : '', kind: '' };
}

// The proxy writes one of these into a 401 body when it rejects the held proxy key.
export function namesInvalidProxyKey(body: string): boolean {
  return body.includes('invalid_corvina_key') || body.toLowerCase().includes('invalid corvina api key');
}

// A service may echo part of a key in an error body ("Incorrect API key provided: sk-…abcd"): before such
// a text reaches a log line, the held keys and anything shaped like a key or bearer token are masked.
const KEY_SHAPED =
  /\b(?:sk-[A-Za-z0-9_*-]{4,}|kvx_[A-Za-z0-9_*-]{4,}|AIza[A-Za-z0-9_*-]{4,})|(Bearer\s+)[A-Za-z0-9._~+/*-]+=*/g;

export function redactSecrets(text: string, secrets: string[] = []): string {
  let out = text;
  for (const secret of secrets) if (secret.length >= 4) out = out.split(secret).join('[redacted]');
  return out.replace(KEY_SHAPED, (_m, bearer: string | undefined) => (bearer ? `${bearer}[redacted]` : '[redacted]'));
}
