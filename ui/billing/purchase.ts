// The account service's checkout and refund calls, and the amount rules of the buy-credits dialog.
import { apiRequest } from '../foundation/apiRequest';
import { getAccessToken } from '../account';

export type CheckoutResult =
  | { ok: true; url: string }
  | { ok: false; code: 'unauthenticated' | 'endpoint_missing' | 'under_min' | 'server' | 'network'; message?: string };

export type RefundResult =
  | { ok: true; amountUsd: number; refundId: string }
  | {
      ok: false;
      code: 'unauthenticated' | 'endpoint_missing' | 'expired' | 'used' | 'server' | 'network';
      message?: string;
    };

export const CREDIT_AMOUNT_PRESETS = [5, 10, 25, 50, 100] as const;
export const MAX_CREDIT_PURCHASE_USD = 10_000;
// A 400 answer's text is shown to the user; a long body is cut.
const MAX_SERVICE_MESSAGE_CHARS = 200;

// Amounts in USD whatever the display currency: 4 decimals, 6 below 1 in absolute value.
export function formatUsdExact(amount: number): string {
  return `${amount.toFixed(Math.abs(amount) >= 1 ? 4 : 6)} USD`;
}

const failureText = (error: unknown) => (error instanceof Error ? error.message : String(error));

// A JSON answer that is an object, or null for anything else (a list, a number, not JSON at all).
export function jsonObject(text: string): Record<string, unknown> | null {
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === 'object' && value !== null && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : null;
  } catch {
    return null;
  }
}

// The text of a 400 answer: the JSON object's `message` when it has one, else the body as received,
// cut to a length a dialog can show. Views render it as text, never as markup.
export function serviceMessage(body: string): string {
  const parsed = jsonObject(body);
  const message = parsed && typeof parsed.message === 'string' ? parsed.message : body;
  return message.length > MAX_SERVICE_MESSAGE_CHARS ? message.slice(0, MAX_SERVICE_MESSAGE_CHARS) : message;
}

// Only an https address is handed to the system browser.
function checkoutAddress(answer: Record<string, unknown>): string | null {
  for (const key of ['url', 'Url', 'session_url', 'SessionUrl']) {
    const value = answer[key];
    if (typeof value === 'string' && value !== '') return value;
  }
  return null;
}

function isHttps(address: string): boolean {
  try {
    return new URL(address).protocol === 'https:';
  } catch {
    return false;
  }
}

async function postJson(path: string, token: string, body: unknown) {
  return apiRequest(path, {
    method: 'POST',
    auth: token,
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
}

export async function createCheckoutSession(amountUsd: number): Promise<CheckoutResult> {
  try {
    const token = await getAccessToken();
    if (!token) return { ok: false, code: 'unauthenticated' };
    const response = await postJson('/api/checkout/create', token, { amount_usd: amountUsd });
    if (response.status === 404) return { ok: false, code: 'endpoint_missing' };
    if (response.status === 400) return { ok: false, code: 'under_min', message: serviceMessage(response.body) };
    if (response.status < 200 || response.status > 299) {
      return { ok: false, code: 'server', message: `HTTP ${response.status}` };
    }
    const answer = jsonObject(response.body);
    if (!answer) return { ok: false, code: 'network', message: 'response is not a JSON object' };
    const url = checkoutAddress(answer);
    if (!url) return { ok: false, code: 'server', message: 'no url in response' };
    if (!isHttps(url)) {
      console.warn('[checkout] refusing a checkout address that is not https');
      return { ok: false, code: 'server' };
    }
    return { ok: true, url };
  } catch (error) {
    return { ok: false, code: 'network', message: failureText(error) };
  }
}

function firstNumber(answer: Record<string, unknown>, keys: string[]): number | undefined {
  for (const key of keys) {
    const value = answer[key];
    if (typeof value === 'number' && Number.isFinite(value)) return value;
  }
  return undefined;
}

export async function requestRefund(amountUsd?: number): Promise<RefundResult> {
  try {
    const token = await getAccessToken();
    if (!token) return { ok: false, code: 'unauthenticated' };
    const response = await postJson(
      '/api/refund/request',
      token,
      amountUsd === undefined ? {} : { amount_usd: amountUsd },
    );
    if (response.status === 404) return { ok: false, code: 'endpoint_missing' };
    if (response.status === 410) return { ok: false, code: 'expired' };
    if (response.status === 409) return { ok: false, code: 'used' };
    if (response.status < 200 || response.status > 299) {
      return { ok: false, code: 'server', message: `HTTP ${response.status}` };
    }
    const answer = jsonObject(response.body);
    if (!answer) return { ok: false, code: 'network', message: 'response is not a JSON object' };
    const refundId = [answer.refund_id, answer.RefundId].find((v) => typeof v === 'string');
    return {
      ok: true,
      amountUsd: firstNumber(answer, ['amount_usd', 'AmountUsd']) ?? amountUsd ?? 0,
      refundId: typeof refundId === 'string' ? refundId : '',
    };
  } catch (error) {
    return { ok: false, code: 'network', message: failureText(error) };
  }
}

// The decimal number at the start of a custom amount, after its first comma became a point; NaN when none.
export function parseAmountText(text: string): number {
  const match = /^[+-]?(\d+\.?\d*|\.\d+)/.exec(text.trim().replace(',', '.'));
  return match ? Number(match[0]) : NaN;
}

export type AmountNotice = 'nonPositive' | 'tooLarge' | 'tooSmall' | null;

export interface AmountCheck {
  amount: number;
  notice: AmountNotice;
  canBuy: boolean;
}

// The amount the dialog would buy, the one notice it shows, and whether the purchase may start.
export function checkAmount(customText: string, preset: number, minimumUsd: number): AmountCheck {
  const customCounts = customText.trim() !== '';
  const amount = customCounts ? parseAmountText(customText) : preset;
  const isNumber = !Number.isNaN(amount);
  const nonPositive = isNumber && amount <= 0;
  const tooLarge = isNumber && amount > MAX_CREDIT_PURCHASE_USD;
  const tooSmall = isNumber && amount < minimumUsd;
  const notice: AmountNotice = nonPositive ? 'nonPositive' : tooLarge ? 'tooLarge' : tooSmall ? 'tooSmall' : null;
  return { amount, notice, canBuy: isNumber && !nonPositive && !tooLarge && !tooSmall };
}
