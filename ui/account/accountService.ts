// Speaking for the account once a token is held: the profile, the local rows tied to the signed-in
// identity, the proxy key, and the account's copies of the user's provider keys.
import { invoke, type ApiResponse, type Database } from '../host';
import { getDb } from '../foundation/db';
import { apiRequest } from '../foundation/apiRequest';
import { saveSetting } from '../foundation/data/settingsRows';
import { getAccessToken, getIdTokenClaims, isAuthenticated } from './session';
import { getAuthority } from './signIn';
import { isObject } from '../foundation/json';

export const PROFILE_LIMIT_MS = 10_000;
export const USER_ROW_TABLES = [
  'conversations',
  'messages',
  'knowledge_docs',
  'lab_results',
  'analytics_events',
] as const;

export type LowBalanceLevel = 'ok' | 'warn' | 'critical' | 'empty';
export type PreferredCurrency = 'auto' | 'usd' | 'nok' | 'sek' | 'dkk' | 'eur';
export type AgentApplicationStatus = 'pending' | 'approved' | 'rejected' | 'none';

export interface UserProfile {
  email: string;
  name: string;
  userId: string;
  creditBalance: number;
  bonusRemainingUsd: number;
  totalAvailableUsd: number;
  usdToNokRate?: number;
  lowBalanceLevel: LowBalanceLevel | null;
  agentId?: string;
  agentCode?: string;
  memberSince?: string;
  enterpriseDiscountPct: number | null;
  enterpriseDiscountReason: string | null;
  enterpriseDiscountSetAt: string | null;
  firstPurchaseAt: string | null;
  preferredLanguage: 'en' | 'nb' | null;
  preferredCurrency: PreferredCurrency | null;
  isAgent: boolean;
  ownAgentCode: string | null;
  agentApplicationStatus: AgentApplicationStatus;
}

export interface RemoteProviderKey {
  provider: string;
  keyPrefix: string;
  active: boolean;
  lastTestedAt: string | null;
  lastTestStatus: string | null;
  // Figures the account may add; older answers lack them.
  balanceUsd?: number | null;
  balanceCheckedAt?: string | null;
  balanceStatus?: string | null;
  createdAt?: string;
  updatedAt?: string;
}

export interface ProviderKeyTestResult {
  ok: boolean;
  status: number;
  message: string;
  testedAt: string;
}

type Json = Record<string, unknown>;

function firstText(source: Json | null, names: string[]): string | undefined {
  if (!source) return undefined;
  for (const name of names) {
    const value = source[name];
    if (typeof value === 'string' && value !== '') return value;
  }
  return undefined;
}

function firstPresent(source: Json, names: string[]): unknown {
  for (const name of names) {
    if (source[name] !== undefined && source[name] !== null) return source[name];
  }
  return undefined;
}

function textOrNull(source: Json, names: string[]): string | null {
  for (const name of names) if (typeof source[name] === 'string') return source[name];
  return null;
}

function languageOf(value: unknown): 'en' | 'nb' | null {
  if (value === 'nb-NO' || value === 'nb') return 'nb';
  if (value === 'en-US' || value === 'en') return 'en';
  return null;
}

function currencyOf(value: unknown): PreferredCurrency | null {
  if (value === undefined) return 'auto';
  if (typeof value !== 'string') return null;
  const upper = value.toUpperCase();
  if (upper === 'AUTO' || upper === '') return 'auto';
  return ['USD', 'NOK', 'SEK', 'DKK', 'EUR'].includes(upper) ? (upper.toLowerCase() as PreferredCurrency) : null;
}

export function readProfile(body: Json): UserProfile {
  const credits = isObject(body.credits) ? body.credits : {};
  const balance = typeof credits.balance === 'number' ? credits.balance : 0;
  const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
  const agent = [body.agent, body.assignedAgent, body.agentProfile].find((v) => v !== undefined && v !== null);
  const agentObject = isObject(agent) ? agent : null;
  const level = credits.lowBalanceLevel;
  const discount = [body.enterpriseDiscountPct, body.enterprise_discount_pct].find((v) => finite(v) && v > 0);
  const status = body.agentApplicationStatus;
  const profile: UserProfile = {
    email: typeof body.email === 'string' ? body.email : '',
    name: (() => {
      const v = firstPresent(body, ['name', 'displayName']);
      return typeof v === 'string' ? v : '';
    })(),
    userId: (() => {
      const v = firstPresent(body, ['id', 'userId']);
      return typeof v === 'string' || typeof v === 'number' ? String(v) : '';
    })(),
    creditBalance: balance,
    bonusRemainingUsd: finite(credits.bonusRemainingUsd) ? credits.bonusRemainingUsd : 0,
    totalAvailableUsd: finite(credits.totalAvailableUsd) ? credits.totalAvailableUsd : balance,
    lowBalanceLevel: level === 'ok' || level === 'warn' || level === 'critical' || level === 'empty' ? level : null,
    enterpriseDiscountPct: typeof discount === 'number' ? discount : null,
    enterpriseDiscountReason: textOrNull(body, ['enterpriseDiscountReason', 'enterprise_discount_reason']),
    enterpriseDiscountSetAt: textOrNull(body, ['enterpriseDiscountSetAt', 'enterprise_discount_set_at']),
    firstPurchaseAt: textOrNull(body, ['firstPurchaseAt', 'first_purchase_at']),
    preferredLanguage: languageOf(firstPresent(body, ['preferredCulture', 'preferred_culture'])),
    preferredCurrency: currencyOf(firstPresent(body, ['preferredCurrency', 'preferred_currency'])),
    isAgent: body.isAgent === true,
    ownAgentCode: typeof body.ownAgentCode === 'string' && body.ownAgentCode !== '' ? body.ownAgentCode : null,
    agentApplicationStatus: status === 'pending' || status === 'approved' || status === 'rejected' ? status : 'none',
  };
  if (typeof credits.usdToNokRate === 'number' && credits.usdToNokRate > 0) profile.usdToNokRate = credits.usdToNokRate;
  const agentId =
    firstText(body, ['agentId', 'agent_id', 'AgentId']) ?? firstText(agentObject, ['id', 'agentId', 'AgentId']);
  const agentCode =
    firstText(body, ['agentCode', 'agent_code', 'AgentCode']) ??
    firstText(agentObject, ['code', 'agentCode', 'AgentCode']);
  const memberSince = firstText(body, ['createdAt', 'memberSince', 'CreatedAt']);
  if (agentId !== undefined) profile.agentId = agentId;
  if (agentCode !== undefined) profile.agentCode = agentCode;
  if (memberSince !== undefined) profile.memberSince = memberSince;
  return profile;
}

function raceNull<T>(work: Promise<T>, ms: number, message: string): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    setTimeout(() => reject(new Error(message)), ms);
    work.then(resolve, reject);
  });
}

export async function fetchProfile(): Promise<UserProfile | null> {
  const token = await getAccessToken();
  if (!token) return null;
  try {
    const request = invoke('http_request', {
      req: {
        url: `${getAuthority()}api/me`,
        method: 'GET',
        headers: { Authorization: `Bearer ${token}`, Accept: 'application/json' },
        body: null,
      },
    });
    const response = await raceNull(request, PROFILE_LIMIT_MS, 'fetchProfile timeout');
    if (response.status !== 200) {
      console.warn(`[auth] fetchProfile /api/me returned ${response.status}: ${response.body.slice(0, 200)}`);
      return null;
    }
    const body: unknown = JSON.parse(response.body);
    if (!isObject(body)) throw new Error('profile answer is not an object');
    console.warn(`[auth] fetchProfile /api/me keys: ${Object.keys(body).join(', ')}`);
    const profile = readProfile(body);
    if (profile.agentId !== undefined || profile.agentCode !== undefined) {
      console.warn(`[auth] fetchProfile: agentId="${profile.agentId ?? ''}" agentCode="${profile.agentCode ?? ''}"`);
    } else {
      console.warn('[auth] fetchProfile: no agent fields found in /api/me response');
    }
    if (await isAuthenticated()) {
      try {
        await saveSetting('AGENT_ID', profile.agentCode ?? profile.agentId ?? '');
      } catch {
        // The page reads the setting again at its next opening.
      }
    }
    return profile;
  } catch (error) {
    console.warn('[auth] fetchProfile failed:', error);
    return null;
  }
}

// ---- the local rows of the signed-in identity ----

export function emailOfClaims(claims: Json | null): string {
  if (typeof claims?.email === 'string' && claims.email) return claims.email;
  return typeof claims?.preferred_username === 'string' ? claims.preferred_username : '';
}

async function readSetting(db: Database, key: string): Promise<string> {
  const rows = await db.select<{ value: string }>('SELECT value FROM settings WHERE key = $1', [key]);
  return rows[0]?.value ?? '';
}

// Moves the user rows of the five tables from one id to another as one transaction. The
// statements leave in one burst, so no statement of the other window (which shares the
// connection) lands between them; a failed move is rolled back whole.
export async function moveUserRows(db: Database, from: string, to: string): Promise<void> {
  const begin = db.execute('BEGIN IMMEDIATE');
  const moves = USER_ROW_TABLES.map((table) =>
    db.execute(`UPDATE ${table} SET user_id = $1 WHERE user_id = $2`, [to, from]),
  );
  const settled = await Promise.allSettled([begin, ...moves]);
  const failure = settled.find((outcome) => outcome.status === 'rejected');
  if (failure) {
    if (settled[0].status === 'fulfilled') await db.execute('ROLLBACK').catch(() => {});
    throw (failure as PromiseRejectedResult).reason;
  }
  await db.execute('COMMIT');
}

export async function syncUserIdFromIdToken(): Promise<void> {
  try {
    const claims = await getIdTokenClaims();
    const sub = typeof claims?.sub === 'string' ? claims.sub : '';
    if (!sub) return;
    const db = await getDb();
    const stored = await readSetting(db, 'USER_ID');
    if (stored === sub) return;
    // Rows follow a new id only for the same person, judged by the e-mail of the last sign-in.
    const email = emailOfClaims(claims);
    const storedEmail = await readSetting(db, 'USER_EMAIL');
    if (stored && email && storedEmail && email.toLowerCase() === storedEmail.toLowerCase()) {
      await moveUserRows(db, stored, sub);
    }
    await db.execute('INSERT OR REPLACE INTO settings (key, value) VALUES ($1, $2)', ['USER_ID', sub]);
  } catch (error) {
    console.warn('[auth] syncUserIdFromIdToken failed:', error);
  }
}

export async function carryForwardHistoryOnLogin(newUserId: string, email: string): Promise<void> {
  try {
    if (!newUserId || !email) return;
    const db = await getDb();
    const stored = await readSetting(db, 'USER_ID');
    if (!stored || stored === newUserId) return;
    const storedEmail = await readSetting(db, 'USER_EMAIL');
    if (!storedEmail || storedEmail.toLowerCase() !== email.toLowerCase()) return;
    await moveUserRows(db, stored, newUserId);
    console.info(`[auth] carried history forward for ${storedEmail}: ${stored} -> ${newUserId}`);
  } catch (error) {
    console.warn('[auth] carryForwardHistoryOnLogin failed:', error);
  }
}

// ---- the proxy key ----

export async function fetchCorvinaKey(options: { issue?: boolean } = {}): Promise<string | null> {
  const token = await getAccessToken();
  if (!token) {
    console.warn('[auth] fetchCorvinaKey: no access token available');
    return null;
  }
  const url = `${getAuthority()}api/account/corvina-key?app=kvx${options.issue ? '&issue=true' : ''}`;
  console.warn(`[auth] fetchCorvinaKey: calling ${url}`);
  try {
    const response = await invoke('http_request', {
      req: {
        url,
        method: 'GET',
        headers: { Authorization: `Bearer ${token}`, Accept: 'application/json' },
        body: null,
      },
    });
    if (response.status !== 200) {
      console.warn(`[auth] fetchCorvinaKey returned ${response.status}`);
      return null;
    }
    const body: unknown = JSON.parse(response.body);
    const key = isObject(body) ? body.corvinaKey : undefined;
    return typeof key === 'string' && key !== '' ? key : null;
  } catch (error) {
    console.warn('[auth] fetchCorvinaKey failed:', error);
    return null;
  }
}

// ---- the account's copies of provider keys ----

export async function accountApiRequest(path: string, method: string, body?: unknown): Promise<ApiResponse | null> {
  const token = await getAccessToken();
  if (!token) return null;
  const headers: Record<string, string> = {};
  let payload: unknown = body;
  if (payload === undefined && ['POST', 'PUT', 'PATCH'].includes(method)) payload = {};
  let text: string | null = null;
  if (payload !== undefined) {
    headers['Content-Type'] = 'application/json';
    text = JSON.stringify(payload);
  }
  return apiRequest(path, { method, auth: token, headers, body: text });
}

function readRemoteKey(value: unknown): RemoteProviderKey {
  const source = isObject(value) ? value : {};
  const member = (name: string): unknown => {
    const pascal = name[0].toUpperCase() + name.slice(1);
    return source[name] !== undefined ? source[name] : source[pascal];
  };
  const text = (name: string) => (typeof member(name) === 'string' ? (member(name) as string) : '');
  const orNull = (name: string) => {
    const v = member(name);
    return v === undefined || v === null ? null : (v as string);
  };
  const balance = member('balanceUsd');
  return {
    provider: text('provider'),
    keyPrefix: text('keyPrefix'),
    active: member('active') === true,
    lastTestedAt: orNull('lastTestedAt'),
    lastTestStatus: orNull('lastTestStatus'),
    balanceUsd: balance === undefined || balance === null ? null : Number(balance),
    balanceCheckedAt: orNull('balanceCheckedAt'),
    balanceStatus: orNull('balanceStatus'),
    createdAt: text('createdAt'),
    updatedAt: text('updatedAt'),
  };
}

const ok2xx = (status: number) => status >= 200 && status <= 299;
const keyPath = (provider: string) => `/api/me/provider-keys/${encodeURIComponent(provider)}`;

export async function fetchRemoteProviderKeys(): Promise<RemoteProviderKey[] | null> {
  try {
    const response = await accountApiRequest('/api/me/provider-keys', 'GET');
    if (!response || response.status === 404 || !ok2xx(response.status)) return null;
    const body: unknown = JSON.parse(response.body);
    const list = isObject(body) ? (body.keys ?? body.Keys ?? []) : [];
    return Array.isArray(list) ? list.map(readRemoteKey) : [];
  } catch {
    return null;
  }
}

export async function createRemoteProviderKey(provider: string, key: string): Promise<RemoteProviderKey | null> {
  try {
    const response = await accountApiRequest('/api/me/provider-keys', 'POST', { provider, key });
    return response && ok2xx(response.status) ? readRemoteKey(JSON.parse(response.body)) : null;
  } catch {
    return null;
  }
}

export async function updateRemoteProviderKey(
  provider: string,
  patch: { key?: string; active?: boolean },
): Promise<RemoteProviderKey | null> {
  try {
    const body: { key?: string; active?: boolean } = {};
    if (patch.key !== undefined) body.key = patch.key;
    if (patch.active !== undefined) body.active = patch.active;
    const response = await accountApiRequest(keyPath(provider), 'PUT', body);
    return response && ok2xx(response.status) ? readRemoteKey(JSON.parse(response.body)) : null;
  } catch {
    return null;
  }
}

export async function deleteRemoteProviderKey(provider: string): Promise<boolean> {
  try {
    const response = await accountApiRequest(keyPath(provider), 'DELETE');
    return response !== null && ok2xx(response.status);
  } catch {
    return false;
  }
}

export async function testRemoteProviderKey(provider: string): Promise<ProviderKeyTestResult | null> {
  try {
    const response = await accountApiRequest(`${keyPath(provider)}/test`, 'POST', {});
    if (!response) return null;
    let body: unknown = null;
    try {
      body = JSON.parse(response.body);
    } catch {
      body = null;
    }
    if (body !== null && typeof body === 'object') {
      const b = body as Json;
      return {
        ok: Boolean(b.ok ?? false),
        status: typeof b.status === 'number' ? b.status : response.status,
        message: typeof b.message === 'string' ? b.message : '',
        testedAt: typeof b.testedAt === 'string' ? b.testedAt : new Date().toISOString(),
      };
    }
    const good = ok2xx(response.status);
    return {
      ok: good,
      status: response.status,
      message: good ? 'OK' : `HTTP ${response.status}`,
      testedAt: new Date().toISOString(),
    };
  } catch {
    return null;
  }
}
