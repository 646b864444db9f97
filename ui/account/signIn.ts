// Getting the user's tokens from the identity service: the browser sign-in with PKCE through the
// host's loopback listener, and the hand-off of a one-time code from a deep link. Both end in
// `persistTokens`, which the renewal reuses.
import { invoke, type ApiResponse } from '../host';
import { deleteCredential, getCredential, storeCredential } from '../foundation/credentials';
import { useSettingsStore } from '../foundation/settingsStore';
import { signInAuthorityOf } from '../foundation/serviceAddresses';
import { maskText } from './masking';
import { asObject, isObject } from '../foundation/json';
import { clearPerUserCaches } from './userCaches';
import { errorText } from '../foundation/errorText';

export const CLIENT_ID = 'kvx-desktop';
export const REDIRECT_URI = 'http://127.0.0.1:19847/callback';
export const SCOPE = 'openid profile email roles customer_info offline_access';
export const CALLBACK_WAIT_SECS = 300;
export const TOKEN_REQUEST_LIMIT_MS = 30_000;
export const EXPIRES_AT_KEY = 'kvx_auth_expires_at';
export const VERIFIER_KEY = 'kvx_oidc_code_verifier';
export const STATE_KEY = 'kvx_oidc_state';
export const NONCE_KEY = 'kvx_oidc_nonce';
export const HANDOFF_DECLINED = 'Hand-off sign-in declined by the user';
export const SIGN_IN_CANCELLED = 'OIDC callback cancelled by user';

export interface TokenResponse {
  access_token: string;
  expires_in: number;
  refresh_token?: string;
  id_token?: string;
}

export type GrantLabel = 'authorization_code' | 'handoff_code' | 'refresh_token';

export function getAuthority(): string {
  return signInAuthorityOf(useSettingsStore.getState().authUrl);
}

// ---- PKCE values ----

export function base64Url(bytes: Uint8Array): string {
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function randomBytes(count: number): Uint8Array {
  return crypto.getRandomValues(new Uint8Array(count));
}

function hex(bytes: Uint8Array): string {
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

export async function codeChallengeOf(verifier: string): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier));
  return base64Url(new Uint8Array(digest));
}

export interface PkceValues {
  verifier: string;
  challenge: string;
  state: string;
  nonce: string;
}

export async function makePkceValues(): Promise<PkceValues> {
  const verifier = base64Url(randomBytes(32));
  return {
    verifier,
    challenge: await codeChallengeOf(verifier),
    state: hex(randomBytes(32)),
    nonce: hex(randomBytes(32)),
  };
}

export function formEncode(pairs: [string, string][]): string {
  return new URLSearchParams(pairs).toString();
}

export function authorizeUrl(values: PkceValues): string {
  const query = formEncode([
    ['client_id', CLIENT_ID],
    ['redirect_uri', REDIRECT_URI],
    ['response_type', 'code'],
    ['scope', SCOPE],
    ['state', values.state],
    ['nonce', values.nonce],
    ['code_challenge', values.challenge],
    ['code_challenge_method', 'S256'],
  ]);
  return `${getAuthority()}connect/authorize?${query}`;
}

// ---- token responses ----

export function decodeJwtPayload(token: string): Record<string, unknown> | null {
  const parts = token.split('.');
  if (parts.length !== 3) return null;
  try {
    let b64 = parts[1].replace(/-/g, '+').replace(/_/g, '/');
    while (b64.length % 4 !== 0) b64 += '=';
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const payload: unknown = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(bytes));
    return asObject(payload);
  } catch {
    return null;
  }
}

function parseJson(text: string): unknown {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

export function parseTokenResponse(response: ApiResponse, grant: GrantLabel): TokenResponse {
  if (response.status !== 200) {
    const body = parseJson(response.body);
    let detail: string;
    if (isObject(body) && typeof body.error === 'string' && body.error !== '') {
      detail = body.error;
      if (typeof body.error_description === 'string' && body.error_description !== '') {
        detail += ` — ${body.error_description}`;
      }
      detail = maskText(detail);
    } else {
      detail = `Token endpoint returned ${response.status}`;
      if (!isObject(body)) detail += `: ${maskText(response.body).slice(0, 200)}`;
    }
    throw new Error(`Token exchange failed (${grant}): ${detail}`);
  }
  let body: unknown;
  try {
    body = JSON.parse(response.body);
  } catch (error) {
    const message = errorText(error);
    throw new Error(
      `Token endpoint returned non-JSON body: ${message}; body=${maskText(response.body).slice(0, 200)}`,
      {
        cause: error,
      },
    );
  }
  if (
    !isObject(body) ||
    typeof body.access_token !== 'string' ||
    body.access_token === '' ||
    typeof body.expires_in !== 'number'
  ) {
    throw new Error('Token response missing access_token or expires_in');
  }
  return body as unknown as TokenResponse;
}

export async function persistTokens(tokens: TokenResponse): Promise<void> {
  const store = useSettingsStore.getState();
  await storeCredential('AUTH_TOKEN', tokens.access_token);
  const stored = await getCredential('AUTH_TOKEN');
  console.log(`[auth] persistTokens: AUTH_TOKEN stored=${stored ? 'true' : 'false'}`);
  let warned = false;
  if (tokens.refresh_token) {
    await storeCredential('REFRESH_TOKEN', tokens.refresh_token);
    if (!(await getCredential('REFRESH_TOKEN'))) {
      console.warn(
        '[auth] persistTokens: REFRESH_TOKEN write verification failed — next silent renew will likely force re-auth',
      );
      try {
        store.setSessionWarning(true);
      } catch {
        // The banner is a courtesy; the next renewal reports the same problem.
      }
      warned = true;
    }
  }
  if (tokens.id_token) await storeCredential('ID_TOKEN', tokens.id_token);
  localStorage.setItem(EXPIRES_AT_KEY, String(Date.now() + tokens.expires_in * 1000));
  console.debug(`[auth] persistTokens: expires_in=${tokens.expires_in}s`);
  if (!warned) useSettingsStore.getState().setSessionWarning(false);
}

// Races a request against a limit; the late answer of a request that lost is dropped.
function raceLimit<T>(work: Promise<T>, ms: number, message: string): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    setTimeout(() => reject(new Error(message)), ms);
    work.then(resolve, (error: unknown) => reject(error instanceof Error ? error : new Error(String(error))));
  });
}

export async function exchangeAuthorizationCode(code: string, verifier: string): Promise<TokenResponse> {
  const body = formEncode([
    ['grant_type', 'authorization_code'],
    ['code', code],
    ['redirect_uri', REDIRECT_URI],
    ['client_id', CLIENT_ID],
    ['code_verifier', verifier],
  ]);
  const request = invoke('http_request', {
    req: {
      url: `${getAuthority()}connect/token`,
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded', Accept: 'application/json' },
      body,
    },
  });
  const response = await raceLimit(request, TOKEN_REQUEST_LIMIT_MS, 'Token endpoint timed out after 30s');
  return parseTokenResponse(response, 'authorization_code');
}

// ---- the browser sign-in ----

interface Attempt {
  cancelled: boolean;
}

let currentAttempt: Attempt | null = null;
// The host's wait of the latest browser sign-in, until it settles: the next sign-in starts only
// once the loopback port is free again.
let hostWait: { wait: Promise<unknown>; attempt: Attempt } | null = null;

function checkCallback(callbackUrl: string, state: string): string {
  const params = new URL(callbackUrl).searchParams;
  const error = params.get('error');
  if (error) {
    const description = params.get('error_description');
    throw new Error(`OIDC authorization error: ${error}${description ? ` — ${description}` : ''}`);
  }
  const code = params.get('code');
  if (!code) throw new Error('OIDC callback missing "code" parameter');
  const returnedState = params.get('state');
  if (!returnedState) throw new Error('OIDC callback missing "state" parameter');
  if (returnedState !== state) throw new Error('OIDC state mismatch — possible CSRF, aborting');
  const iss = params.get('iss');
  if (iss) {
    let issuerHost: string;
    try {
      issuerHost = new URL(iss).host;
    } catch {
      throw new Error('OIDC callback has malformed "iss" parameter, aborting');
    }
    const expected = new URL(getAuthority()).host;
    if (issuerHost !== expected) {
      throw new Error(`OIDC issuer mismatch (got "${issuerHost}", expected "${expected}"), aborting`);
    }
  }
  return code;
}

// Copies an older build may have left behind.
function removeSessionValues(): void {
  for (const key of [VERIFIER_KEY, STATE_KEY, NONCE_KEY]) {
    try {
      sessionStorage.removeItem(key);
    } catch {
      // As above.
    }
  }
}

async function waitForPreviousHostWait(): Promise<void> {
  const previous = hostWait;
  if (!previous) return;
  // A previous wait still running holds the port: end it unless a cancel is already on its way.
  if (!previous.attempt.cancelled) {
    previous.attempt.cancelled = true;
    void invoke('oidc_cancel_callback').catch(() => {});
  }
  await previous.wait.then(
    () => {},
    () => {},
  );
}

export async function login(): Promise<void> {
  const attempt: Attempt = { cancelled: false };
  currentAttempt = attempt;
  // The verifier, state and nonce live in this call only; no storage ever holds them.
  const values = await makePkceValues();
  try {
    await waitForPreviousHostWait();
    if (attempt.cancelled) throw new Error(SIGN_IN_CANCELLED);
    const wait = invoke('oidc_login', { url: authorizeUrl(values), timeoutSecs: CALLBACK_WAIT_SECS });
    const held = { wait, attempt };
    hostWait = held;
    let callback: { url: string };
    try {
      callback = await wait;
    } catch (error) {
      throw error instanceof Error ? error : new Error(String(error));
    } finally {
      if (hostWait === held) hostWait = null;
    }
    const code = checkCallback(callback.url, values.state);
    const tokens = await exchangeAuthorizationCode(code, values.verifier);
    if (tokens.id_token) {
      const claims = decodeJwtPayload(tokens.id_token);
      if (!claims || typeof claims.nonce !== 'string' || claims.nonce !== values.nonce) {
        throw new Error('OIDC nonce mismatch — possible id_token replay, aborting');
      }
    }
    // A cancelled attempt's late success stores nothing.
    if (attempt.cancelled) throw new Error(SIGN_IN_CANCELLED);
    await persistTokens(tokens);
    if (attempt.cancelled) {
      await clearStoredTokens();
      throw new Error(SIGN_IN_CANCELLED);
    }
    clearPerUserCaches();
  } finally {
    removeSessionValues();
    if (currentAttempt === attempt) currentAttempt = null;
  }
}

export function cancelLogin(): void {
  if (currentAttempt) currentAttempt.cancelled = true;
  invoke('oidc_cancel_callback').catch((error: unknown) => console.warn('[auth] oidc_cancel_callback failed:', error));
}

// ---- the hand-off ----

export function accountNameOf(tokens: TokenResponse): string {
  const claims = tokens.id_token ? decodeJwtPayload(tokens.id_token) : null;
  const email = claims?.email;
  if (typeof email === 'string' && email) return email;
  const username = claims?.preferred_username;
  return typeof username === 'string' ? username : '';
}

export interface HandoffOptions {
  // Asked before the tokens of a link are kept: a link can come from anywhere, so the user says whether
  // to sign in as this account. Without it, nobody is signed in.
  confirmAccount?: (account: string) => Promise<boolean>;
}

export async function signInWithHandoffCode(code: string, options: HandoffOptions = {}): Promise<void> {
  const attempt: Attempt = { cancelled: false };
  currentAttempt = attempt;
  try {
    await exchangeHandoffCode(code, attempt, options);
  } finally {
    if (currentAttempt === attempt) currentAttempt = null;
  }
}

async function exchangeHandoffCode(code: string, attempt: Attempt, options: HandoffOptions): Promise<void> {
  const request = invoke('http_request', {
    req: {
      url: `${getAuthority()}api/desktop/token-exchange`,
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Accept: 'application/json' },
      body: JSON.stringify({ code }),
    },
  });
  const response = await raceLimit(request, TOKEN_REQUEST_LIMIT_MS, 'Handoff token-exchange timed out after 30s');
  // A cancelled attempt's late answer asks nothing and stores nothing.
  if (attempt.cancelled) throw new Error(SIGN_IN_CANCELLED);
  const tokens = parseTokenResponse(response, 'handoff_code');
  const yes = options.confirmAccount ? await options.confirmAccount(accountNameOf(tokens)) : false;
  if (attempt.cancelled) throw new Error(SIGN_IN_CANCELLED);
  if (!yes) throw new Error(HANDOFF_DECLINED);
  await persistTokens(tokens);
  if (attempt.cancelled) {
    await clearStoredTokens();
    throw new Error(SIGN_IN_CANCELLED);
  }
  clearPerUserCaches();
}

// Removal of the token store, for a sign-in that must not stand. The session module owns the
// full sign-out; this one only forgets what a sign-in wrote.
export async function clearStoredTokens(): Promise<void> {
  for (const key of ['AUTH_TOKEN', 'REFRESH_TOKEN', 'ID_TOKEN']) {
    try {
      await deleteCredential(key);
    } catch (error) {
      console.warn(`[auth] delete ${key} failed:`, error);
    }
  }
  localStorage.removeItem(EXPIRES_AT_KEY);
}
