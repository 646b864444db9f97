// The life of the session once tokens are stored: the access token for every caller, renewal on
// demand and in the background, and the sign-out. Both windows share the token store and the
// expiry; a lock across windows keeps a rotating refresh token from being used twice.
import { invoke } from '../host';
import { getCredential } from '../foundation/credentials';
import { useSettingsStore } from '../foundation/settingsStore';
import { maskText } from './masking';
import {
  CLIENT_ID,
  EXPIRES_AT_KEY,
  clearStoredTokens,
  decodeJwtPayload,
  formEncode,
  getAuthority,
  parseTokenResponse,
  persistTokens,
} from './signIn';
import { clearPerUserCaches } from './userCaches';
import { errorText } from '../foundation/errorText';

export const ON_DEMAND_MARGIN_MS = 60_000;
export const RENEW_TICK_MS = 60_000;
export const RENEW_MARGIN_MS = 120_000;
export const FAILURE_LIMIT = 5;
export const RENEW_LOCK_NAME = 'kvx-token-renewal';
// How long a renewal may wait (for the lock and the identity service) before the user is told.
export const RENEW_SLOW_MS = 30_000;
// The identity service's answers that mean the refresh token is no good; anything else is passing.
const REFUSAL_CODES = new Set(['invalid_grant', 'invalid_client', 'unauthorized_client']);

// Leading digits as a whole number; NaN when there are none.
export function parseExpiry(text: string): number {
  const digits = /^\s*(\d+)/.exec(text);
  return digits ? Number(digits[1]) : NaN;
}

export async function isAuthenticated(): Promise<boolean> {
  try {
    return Boolean(await getCredential('AUTH_TOKEN'));
  } catch {
    return false;
  }
}

export async function getIdTokenClaims(): Promise<Record<string, unknown> | null> {
  const token = await getCredential('ID_TOKEN');
  if (!token) return null;
  if (token.split('.').length !== 3) return null;
  const claims = decodeJwtPayload(token);
  if (!claims) console.error('[auth] Failed to parse id_token:');
  return claims;
}

async function refreshAndReread(): Promise<string | null> {
  await refreshTokens();
  return getCredential('AUTH_TOKEN');
}

export async function getAccessToken(): Promise<string | null> {
  const token = await getCredential('AUTH_TOKEN');
  if (!token) {
    console.warn('[auth] getAccessToken: AUTH_TOKEN not found in keychain');
    return null;
  }
  const stored = localStorage.getItem(EXPIRES_AT_KEY);
  const expiry = stored === null ? NaN : parseExpiry(stored);
  if (Number.isNaN(expiry)) {
    console.warn(
      stored === null
        ? '[auth] getAccessToken: no EXPIRES_AT, attempting one-shot refresh'
        : '[auth] getAccessToken: EXPIRES_AT is NaN, attempting one-shot refresh',
    );
    try {
      return await refreshAndReread();
    } catch (error) {
      console.warn('[auth] getAccessToken: refresh failed, returning stored token as-is:', errorText(error));
      return token;
    }
  }
  if (Date.now() >= expiry - ON_DEMAND_MARGIN_MS) {
    console.debug('[auth] getAccessToken: token near expiry, refreshing...');
    try {
      return await refreshAndReread();
    } catch (error) {
      console.error('[auth] on-demand refresh failed:', errorText(error));
      return null;
    }
  }
  return token;
}

// ---- renewal ----

let inFlight: Promise<void> | null = null;

async function withRenewLock(work: () => Promise<void>): Promise<void> {
  const locks = typeof navigator !== 'undefined' ? navigator.locks : undefined;
  if (locks) await locks.request(RENEW_LOCK_NAME, work);
  else await work();
}

function isRefusal(status: number, body: string): boolean {
  if (status !== 400 && status !== 401) return false;
  try {
    const parsed: unknown = JSON.parse(body);
    const code = parsed !== null && typeof parsed === 'object' ? (parsed as { error?: unknown }).error : undefined;
    return typeof code === 'string' && REFUSAL_CODES.has(code);
  } catch {
    return false;
  }
}

async function renewOnce(): Promise<void> {
  const refreshToken = await getCredential('REFRESH_TOKEN');
  if (!refreshToken) throw new Error('No refresh token available — login required');
  const body = formEncode([
    ['grant_type', 'refresh_token'],
    ['refresh_token', refreshToken],
    ['client_id', CLIENT_ID],
  ]);
  let response;
  try {
    response = await invoke('http_request', {
      req: {
        url: `${getAuthority()}connect/token`,
        method: 'POST',
        headers: { 'Content-Type': 'application/x-www-form-urlencoded', Accept: 'application/json' },
        body,
      },
    });
  } catch (error) {
    throw new Error(`Refresh request failed: ${errorText(error)}`, { cause: error });
  }
  if (response.status !== 200) {
    // Only a refusal of the token ends the session; an overloaded or unreachable service does not.
    if (isRefusal(response.status, response.body)) await clearTokens();
    throw new Error(`Refresh rejected (${response.status}): ${maskText(response.body.slice(0, 300))}`);
  }
  await persistTokens(parseTokenResponse(response, 'refresh_token'));
}

// One renewal per window at a time; across windows the lock serialises them, and a window that
// finds the expiry changed while it waited takes the other window's renewal as its own.
export function refreshTokens(): Promise<void> {
  if (inFlight) return inFlight;
  const seenExpiry = localStorage.getItem(EXPIRES_AT_KEY);
  const run = withRenewLock(async () => {
    const current = localStorage.getItem(EXPIRES_AT_KEY);
    if (current !== null && current !== seenExpiry && parseExpiry(current) > Date.now()) return;
    await renewOnce();
  });
  // The renewal has no time limit and holds the lock of every window until it settles, so a token
  // endpoint that never answers would leave every account call waiting in silence: the user hears of it.
  let warned = false;
  const slow = setTimeout(() => {
    warned = true;
    console.warn(`[auth] renewal still waiting after ${RENEW_SLOW_MS / 1000}s`);
    useSettingsStore.getState().setSessionWarning(true);
  }, RENEW_SLOW_MS);
  inFlight = run
    .then(() => {
      if (warned) useSettingsStore.getState().setSessionWarning(false);
    })
    .finally(() => {
      clearTimeout(slow);
      inFlight = null;
    });
  return inFlight;
}

export async function clearTokens(): Promise<void> {
  await clearStoredTokens();
  try {
    const store = useSettingsStore.getState();
    store.setConnectedToTamrik(false);
    store.setCorvinaApiKey('');
  } catch (error) {
    console.warn('[auth] clear store state failed:', error);
  }
  clearPerUserCaches();
}

// ---- the background timer ----

let timer: ReturnType<typeof setInterval> | null = null;
let failures = 0;

async function renewTick(): Promise<void> {
  const stored = localStorage.getItem(EXPIRES_AT_KEY);
  if (stored === null) return;
  const expiry = parseExpiry(stored);
  if (Number.isNaN(expiry)) return;
  if (failures > 0 && Math.random() >= 1 / 2 ** Math.min(failures, 5)) return;
  if (Date.now() < expiry - RENEW_MARGIN_MS) return;
  try {
    await refreshTokens();
    console.debug('[auth] silent renew OK');
    failures = 0;
  } catch (error) {
    failures += 1;
    console.error(`[auth] silent renew failed (attempt ${failures}):`, errorText(error));
    if (failures >= FAILURE_LIMIT) {
      console.error('[auth] silent renew giving up — user must re-authenticate');
      stopSilentRenewTimer();
      try {
        useSettingsStore.getState().setSessionWarning(true);
      } catch (surfaceError) {
        console.error('[auth] surface sessionWarning failed:', surfaceError);
      }
    }
  }
}

export function startSilentRenewTimer(): void {
  if (timer !== null) return;
  failures = 0;
  timer = setInterval(() => void renewTick(), RENEW_TICK_MS);
}

export function stopSilentRenewTimer(): void {
  if (timer === null) return;
  clearInterval(timer);
  timer = null;
}

export function isSilentRenewRunning(): boolean {
  return timer !== null;
}

export async function logout(): Promise<void> {
  stopSilentRenewTimer();
  await clearTokens();
}
