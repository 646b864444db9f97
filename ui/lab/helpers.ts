// The lab tests' only road to the proxy. Tests never call the chat layer directly: they go through
// `sendTurn`, so that authentication, the reading of the answer and the extraction of the proxy's
// X-Corvina- headers live in one place and every test reads the same figures the same way.
import { chatCompletion, getDefaultModelForProvider, useModelStore } from '../models';
import { getCredential } from '../foundation/credentials';
import { DEFAULT_PROXY_BASE } from '../foundation/serviceAddresses';
import { getWebBase, useSettingsStore } from '../foundation/settingsStore';
import { pauseScale } from './pause';

// One message of a test's conversation.
export interface ChatTurn {
  // Who speaks.
  role: 'system' | 'user' | 'assistant';
  // What is said.
  content: string;
}

// One answered turn.
export interface TurnResult {
  // The assistant's reply: the first choice's message content, or empty.
  reply: string;
  // Every response header, name in lower case.
  headers: Record<string, string>;
  // Wall-clock time of the call in milliseconds.
  latencyMs: number;
  // The HTTP status.
  status: number;
  // The proxy's figures, read from the headers; a missing or unreadable header reads as 0, empty or false.
  corvina: CorvinaFigures;
}

export interface CorvinaFigures {
  // Prompt tokens before compression.
  originalTokens: number;
  // Prompt tokens the model received.
  compressedTokens: number;
  // Tokens compression removed.
  tokensSaved: number;
  // Share of the prompt removed, a fraction.
  compressionRatio: number;
  // True when original ≈ compressed + saved (or no original figure was sent).
  headerInvariantOk: boolean;
  // Memories the proxy recalled for this turn.
  recallCount: number;
  // What the customer was charged, USD.
  customerCharge: number;
  // Gross saving of compression, USD.
  grossSavings: number;
  // The customer's part of the saving, USD.
  customerSavings: number;
  // The maker's part of the saving, USD.
  tamrikProfit: number;
  // What the turn would have cost at list price, USD.
  listpriceUsd: number;
  // Billing tier, empty when absent.
  tier: string;
  // Request id for correlating a charge, empty when absent.
  requestId: string;
  // Time spent in the compression service alone.
  kestrelLatencyMs: number;
  // Entries in the compression service's recall index.
  oracleSize: number;
  // Facts the compression service pinned.
  pinnedFacts: number;
  // The session's memory in the compression service, KB.
  memoryKb: number;
  // True when the proxy served this turn without compression, as asked.
  bypassed: boolean;
}

// The call itself has no time limit, so a turn gives up waiting after this long.
export const TURN_TIME_LIMIT_MS = 120_000;

const DECIMAL_PREFIX = /^\s*[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?/;
const WHOLE_PREFIX = /^\s*[+-]?\d+/;

// The longest leading decimal number of a header value, else the fallback.
function num(text: string | undefined, fallback = 0): number {
  if (!text) return fallback;
  const match = DECIMAL_PREFIX.exec(text);
  if (!match) return fallback;
  const value = Number(match[0]);
  return Number.isFinite(value) ? value : fallback;
}

// The leading whole number of a header value (a fraction is cut off), else the fallback.
function intNum(text: string | undefined, fallback = 0): number {
  if (!text) return fallback;
  const match = WHOLE_PREFIX.exec(text);
  return match ? Number.parseInt(match[0], 10) : fallback;
}

// The proxy base and the proxy key. Tests always go through the proxy, never to a provider.
export async function resolveCorvinaCreds(): Promise<{ baseURL: string; corvinaKey: string }> {
  const settings = useSettingsStore.getState();
  // The configured proxy base, else the built-in default.
  const baseURL = settings.corvinaEndpoint || DEFAULT_PROXY_BASE;
  // The store holds the live key once secrets are loaded; right after start it may still be empty,
  // so the credential vault is asked. The settings table is never read: it refuses to hold secrets.
  const corvinaKey = settings.corvinaApiKey || (await getCredential('CORVINA_API_KEY')) || '';
  if (!corvinaKey) {
    throw new Error(`CORVINA_API_KEY missing — sign in via ${new URL(getWebBase()).host} first.`);
  }
  return { baseURL, corvinaKey };
}

// Waits for the call, the cancel signal or the turn's time limit, whichever comes first. An
// abandoned call is not stopped (it has no abort), so its late answer is ignored and the caller is
// told that the turn may still be billed.
function raceTurn<T>(call: Promise<T>, signal: AbortSignal | undefined): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const finish = () => {
      clearTimeout(timer);
      signal?.removeEventListener('abort', onAbort);
    };
    const onAbort = () => {
      finish();
      reject(new Error('Cancelled — the request already sent may still be billed'));
    };
    const timer = setTimeout(() => {
      finish();
      reject(new Error(`No answer within ${TURN_TIME_LIMIT_MS / 1000} s — turn abandoned; it may still be billed`));
    }, TURN_TIME_LIMIT_MS);
    if (signal?.aborted) {
      onAbort();
      return;
    }
    signal?.addEventListener('abort', onAbort, { once: true });
    call.then(
      (value) => {
        finish();
        resolve(value);
      },
      (error: unknown) => {
        finish();
        reject(error);
      },
    );
  });
}

// Sends one turn through the proxy and reads the answer with the proxy's figures.
export async function sendTurn(
  baseURL: string,
  corvinaKey: string,
  messages: ChatTurn[],
  model: string,
  extraHeaders: Record<string, string> = {},
  signal?: AbortSignal,
): Promise<TurnResult> {
  if (signal?.aborted) throw new Error('Cancelled');
  const started = performance.now();
  const answer = await raceTurn(chatCompletion(baseURL, corvinaKey, messages, model, extraHeaders), signal);
  const latencyMs = Math.round(performance.now() - started);
  if (answer.status < 200 || answer.status > 299) {
    throw new Error(`HTTP ${answer.status}: ${(JSON.stringify(answer.data) ?? '').slice(0, 200)}`);
  }
  // Lower-cased names, so "X-Corvina-Tokens-Saved" and "x-corvina-tokens-saved" read the same.
  const headers: Record<string, string> = {};
  for (const [name, value] of Object.entries(answer.headers ?? {})) headers[name.toLowerCase()] = String(value);
  const corvina = readCorvinaFigures(headers);
  if (!corvina.headerInvariantOk) {
    console.warn(
      `[helpers] header invariant failed: original=${corvina.originalTokens} ≠ compressed=${corvina.compressedTokens} + saved=${corvina.tokensSaved}`,
    );
  }
  return { reply: replyOf(answer.data), headers, latencyMs, status: answer.status, corvina };
}

function replyOf(data: unknown): string {
  const choices = (data as { choices?: unknown } | null)?.choices;
  if (!Array.isArray(choices)) return '';
  const content = (choices[0] as { message?: { content?: unknown } } | undefined)?.message?.content;
  return typeof content === 'string' ? content : '';
}

// Reads each figure from its header, or from its older name when the first is missing or empty.
export function readCorvinaFigures(headers: Record<string, string>): CorvinaFigures {
  const text = (name: string, older?: string) => headers[name] || (older ? headers[older] : '') || '';
  const originalTokens = intNum(text('x-corvina-original-tokens', 'x-corvina-tokens-original'));
  const compressedTokens = intNum(text('x-corvina-compressed-tokens', 'x-corvina-tokens-compressed'));
  const tokensSaved = intNum(text('x-corvina-tokens-saved'));
  return {
    originalTokens,
    compressedTokens,
    tokensSaved,
    compressionRatio: num(text('x-corvina-compression-ratio')),
    // One token of difference is rounding.
    headerInvariantOk: originalTokens === 0 || Math.abs(originalTokens - (compressedTokens + tokensSaved)) <= 1,
    recallCount: intNum(text('x-corvina-recall-count', 'x-corvina-memories-recalled')),
    customerCharge: num(text('x-corvina-customer-charge-usd', 'x-corvina-customer-charge')),
    grossSavings: num(text('x-corvina-gross-savings-usd', 'x-corvina-gross-savings')),
    customerSavings: num(text('x-corvina-customer-savings-usd', 'x-corvina-savings-to-customer')),
    tamrikProfit: num(text('x-corvina-tamrik-profit-usd', 'x-corvina-tamrik-profit')),
    listpriceUsd: num(text('x-corvina-cost-basis-listprice-usd', 'x-corvina-cost-basis-listprice')),
    tier: text('x-corvina-tier'),
    requestId: text('x-corvina-request-id', 'x-request-id'),
    kestrelLatencyMs: intNum(text('x-corvina-kestrel-latency-ms')),
    oracleSize: intNum(text('x-corvina-kestrel-oracle-size')),
    pinnedFacts: intNum(text('x-corvina-kestrel-pinned-facts')),
    memoryKb: intNum(text('x-corvina-kestrel-memory-kb')),
    bypassed: text('x-corvina-bypassed').toLowerCase() === 'true',
  };
}

// The model a test bills against. Order of choice:
//   1. the user's override, trimmed, when it is not blank;
//   2. the first fast or budget model the user can use now, else the first usable model;
//   3. the catalogue's default model of the proxy;
//   4. a small model every proxy serves.
export async function pickTestModel(override?: string): Promise<string> {
  const chosen = override?.trim();
  if (chosen) return chosen;
  const available = useModelStore.getState().getAvailableModels();
  if (available.length > 0) {
    return (available.find((model) => model.tier === 'fast' || model.tier === 'budget') ?? available[0]).id;
  }
  try {
    const fallback = await getDefaultModelForProvider('corvina');
    if (fallback) return fallback;
  } catch {
    // The catalogue is optional here; the last resort follows.
  }
  return 'gpt-4o-mini';
}

// Pads to a width without ever cutting; `right` aligns to the right.
export function pad(value: string | number, width: number, right = false): string {
  const text = String(value);
  if (text.length >= width) return text;
  return right ? text.padStart(width) : text.padEnd(width);
}

// A fraction as a percentage with a fixed number of decimals.
export function pct(fraction: number, decimals = 1): string {
  return `${(fraction * 100).toFixed(decimals)}%`;
}

// A pause that a cancel cuts short.
export function sleep(ms: number, signal?: AbortSignal): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    if (signal?.aborted) {
      reject(new Error('Cancelled'));
      return;
    }
    const onAbort = () => {
      clearTimeout(timer);
      reject(new Error('Cancelled'));
    };
    const timer = setTimeout(() => {
      signal?.removeEventListener('abort', onAbort);
      resolve();
    }, ms * pauseScale());
    signal?.addEventListener('abort', onAbort, { once: true });
  });
}
