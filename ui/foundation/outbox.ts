// The outbox: writes to the maker's account service that survive a missing network, a server
// error or a closed application. Rows are queued in the database and drained oldest first.
import { invoke } from '../host';
import type { ApiResponse } from '../host';
import { getAccessToken } from './ports';
import { getDb } from './db';
import { getCurrentUserId } from './persistence';
import { getWebBase } from './urls';

export interface OutboxRequest {
  // A path on the web base ("/api/me/theme") or an absolute address.
  endpoint: string;
  method: string;
  // An object is sent as its JSON text, a text unchanged; absent or null sends no body.
  body?: unknown;
  headers?: Record<string, string>;
  kind: string;
  // A new request replaces every queued row of the same kind and key (of the same user).
  dedupeKey?: string | null;
}

export interface OutboxRow {
  id: string;
  endpoint: string;
  method: string;
  body: string | null;
  headers: Record<string, string>;
  createdAt: string;
  attempts: number;
  nextRetryAt: string;
  lastError: string | null;
  kind: string;
  dedupeKey: string | null;
  // The user who queued the row; null for rows queued with nobody signed in.
  userId: string | null;
}

// Delay after the 1st to 5th failed attempt; the 6th failure gives the row up.
export const OUTBOX_BACKOFF_MINUTES = [1, 5, 15, 60, 240] as const;
export const OUTBOX_MAX_ATTEMPTS = 6;
// The host's request has no time limit of its own; a pass must not hang on one row.
export const OUTBOX_ATTEMPT_TIMEOUT_MS = 60_000;
const WORKER_INTERVAL_MS = 60_000;

type Outcome = 'ok' | 'retry' | 'gave-up' | 'held' | 'no-token';

export function resolveOutboxEndpoint(endpoint: string): string {
  if (/^https?:\/\//i.test(endpoint)) return endpoint;
  return getWebBase() + (endpoint.startsWith('/') ? endpoint : `/${endpoint}`);
}

function newRowId(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') return crypto.randomUUID();
  return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 10)}`;
}

function bodyText(body: unknown): string | null {
  if (body === undefined || body === null) return null;
  return typeof body === 'string' ? body : JSON.stringify(body);
}

// The access token goes only to the service it belongs to.
function isOnWebBase(url: string): boolean {
  try {
    return new URL(url).origin === new URL(getWebBase()).origin;
  } catch {
    return false;
  }
}

const isNonRetryable = (status: number) => status >= 400 && status <= 499 && ![401, 408, 425, 429].includes(status);
const isSuccess = (status: number) => status >= 200 && status <= 299;

async function requestWithTimeout(url: string, method: string, headers: Record<string, string>, body: string | null) {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(
      () => reject(new Error(`request timed out after ${OUTBOX_ATTEMPT_TIMEOUT_MS / 1000} s`)),
      OUTBOX_ATTEMPT_TIMEOUT_MS,
    );
  });
  try {
    return await Promise.race([invoke('http_request', { req: { url, method, headers, body } }), timeout]);
  } finally {
    clearTimeout(timer);
  }
}

const failureText = (error: unknown) => (error instanceof Error ? error.message : String(error));

// Header names that carry a credential. The outbox stores none of them: the access token is added when
// a row is sent, and a caller's own secret must not lie in the database in clear.
const SECRET_HEADER_NAMES = new Set([
  'authorization',
  'proxy-authorization',
  'cookie',
  'x-api-key',
  'api-key',
  'x-goog-api-key',
  'x-auth-token',
  'x-access-token',
]);
export const isSecretHeaderName = (name: string) => SECRET_HEADER_NAMES.has(name.toLowerCase());

function storableHeaders(headers: Record<string, string> | undefined): Record<string, string> {
  const kept: Record<string, string> = {};
  for (const [name, value] of Object.entries(headers ?? {})) if (!isSecretHeaderName(name)) kept[name] = value;
  return kept;
}

// Keeps only the newest change (latest created_at, then the latest insert) of a kind and key, whatever
// order the changes reached the table in; an older change queued late must not outlive a newer one.
async function keepNewestOfKey(kind: string, dedupeKey: string, userId: string | null): Promise<void> {
  const db = await getDb();
  await db.execute(
    'DELETE FROM outbox WHERE kind = $1 AND dedupe_key = $2 AND user_id IS $3 AND id <> (SELECT id FROM outbox WHERE kind = $1 AND dedupe_key = $2 AND user_id IS $3 ORDER BY created_at DESC, rowid DESC LIMIT 1)',
    [kind, dedupeKey, userId],
  );
}

// Removes the queued rows of a kind and key made before `before` (ISO time): changes that a newer one
// has replaced.
async function deleteOlderOfKey(kind: string, dedupeKey: string, userId: string | null, before: string): Promise<void> {
  const db = await getDb();
  await db.execute('DELETE FROM outbox WHERE kind = $1 AND dedupe_key = $2 AND user_id IS $3 AND created_at < $4', [
    kind,
    dedupeKey,
    userId,
    before,
  ]);
}

export async function enqueueOutbox(request: OutboxRequest): Promise<string> {
  return enqueueAt(request, new Date().toISOString());
}

// Queues a change made at `madeAt` (ISO time), which orders it among the changes of its kind and key.
async function enqueueAt(request: OutboxRequest, madeAt: string): Promise<string> {
  const db = await getDb();
  const id = newRowId();
  const now = new Date().toISOString();
  const userId = (await getCurrentUserId()) || null;
  await db.execute(
    'INSERT INTO outbox (id, endpoint, method, body, headers, created_at, attempts, next_retry_at, last_error, kind, dedupe_key, user_id) VALUES ($1, $2, $3, $4, $5, $6, 0, $7, NULL, $8, $9, $10)',
    [
      id,
      request.endpoint,
      request.method,
      bodyText(request.body),
      JSON.stringify(storableHeaders(request.headers)),
      madeAt,
      now,
      request.kind,
      request.dedupeKey || null,
      userId,
    ],
  );
  // The new row replaces the older ones of its kind and key. Inserting first and then keeping only the
  // newest leaves exactly one row, however many requests of one key are queued at the same time, from
  // this window or the other.
  if (request.dedupeKey) await keepNewestOfKey(request.kind, request.dedupeKey, userId);
  return id;
}

// Withdraws the queued rows of one kind and key of the signed-in user, as when a later direct write
// has made them stale; gives the number of rows removed.
export async function withdrawQueuedOutbox(kind: string, dedupeKey: string): Promise<number> {
  const db = await getDb();
  const userId = (await getCurrentUserId()) || null;
  const result = await db.execute('DELETE FROM outbox WHERE kind = $1 AND dedupe_key = $2 AND user_id IS $3', [
    kind,
    dedupeKey,
    userId,
  ]);
  return result.rowsAffected;
}

// A table row as an OutboxRow; throws when its headers text is not a JSON object.
export function parseRow(row: Record<string, unknown>): OutboxRow {
  const headersText = typeof row.headers === 'string' && row.headers !== '' ? row.headers : '{}';
  const headers: unknown = JSON.parse(headersText);
  if (typeof headers !== 'object' || headers === null || Array.isArray(headers)) {
    throw new Error('headers are not a JSON object');
  }
  return {
    id: row.id as string,
    endpoint: row.endpoint as string,
    method: row.method as string,
    body: (row.body as string | null) ?? null,
    headers: headers as Record<string, string>,
    createdAt: row.created_at as string,
    attempts: Number(row.attempts),
    nextRetryAt: row.next_retry_at as string,
    lastError: (row.last_error as string | null) ?? null,
    kind: row.kind as string,
    dedupeKey: (row.dedupe_key as string | null) ?? null,
    userId: (row.user_id as string | null) || null,
  };
}

export async function sendOutboxRow(row: OutboxRow): Promise<Outcome> {
  const url = resolveOutboxEndpoint(row.endpoint);
  const token = await getAccessToken();
  // Without a token a send could only fail; the row waits without spending an attempt.
  if (!token) return 'no-token';
  // A row queued by another user never goes out under the current user's sign-in.
  if (row.userId !== null && row.userId !== (await getCurrentUserId())) return 'held';

  const headers: Record<string, string> = { Accept: 'application/json', ...row.headers };
  if (row.body !== null && !('Content-Type' in headers) && !('content-type' in headers)) {
    headers['Content-Type'] = 'application/json';
  }
  if (row.userId !== null && isOnWebBase(url) && !('Authorization' in headers) && !('authorization' in headers)) {
    headers.Authorization = `Bearer ${token}`;
  }
  for (const name of Object.keys(headers)) if (name.toLowerCase() === 'idempotency-key') delete headers[name];
  headers['Idempotency-Key'] = row.id;

  const db = await getDb();
  // A newer change of the same key may have gone out directly (and removed this row) since the pass
  // selected it; sending it now would put the older value back.
  const still = await db.select<{ n: number }>('SELECT COUNT(*) AS n FROM outbox WHERE id = $1', [row.id]);
  if (Number(still[0]?.n ?? 0) === 0) return 'ok';
  let failure: string;
  try {
    const response: ApiResponse = await requestWithTimeout(url, row.method, headers, row.body);
    if (isSuccess(response.status)) {
      await db.execute('DELETE FROM outbox WHERE id = $1', [row.id]);
      return 'ok';
    }
    if (isNonRetryable(response.status)) {
      await db.execute('DELETE FROM outbox WHERE id = $1', [row.id]);
      console.warn(`[outbox] ${row.kind} ${row.method} ${url} → ${response.status}, dropping (non-retryable)`);
      return 'ok';
    }
    failure = `HTTP ${response.status}: ${response.body.slice(0, 200)}`;
  } catch (error) {
    failure = failureText(error);
  }

  const attempts = row.attempts + 1;
  if (attempts >= OUTBOX_MAX_ATTEMPTS) {
    await db.execute('UPDATE outbox SET attempts = $1, last_error = $2 WHERE id = $3', [attempts, failure, row.id]);
    console.warn(`[outbox] ${row.kind} gave up after ${attempts} attempts:`, failure);
    return 'gave-up';
  }
  const delayMinutes = OUTBOX_BACKOFF_MINUTES[Math.max(0, row.attempts)];
  const nextRetryAt = new Date(Date.now() + delayMinutes * 60_000).toISOString();
  await db.execute('UPDATE outbox SET attempts = $1, last_error = $2, next_retry_at = $3 WHERE id = $4', [
    attempts,
    failure,
    nextRetryAt,
    row.id,
  ]);
  return 'retry';
}

let passRunning = false;

// One pass over the due rows of the signed-in user (and rows queued with nobody signed in).
export async function drainOutbox(): Promise<void> {
  if (passRunning) return;
  passRunning = true;
  try {
    const db = await getDb();
    const userId = await getCurrentUserId();
    const rows = await db.select<Record<string, unknown>>(
      "SELECT * FROM outbox WHERE attempts < $1 AND next_retry_at <= $2 AND (user_id IS NULL OR user_id = '' OR user_id = $3) ORDER BY created_at ASC, rowid ASC",
      [OUTBOX_MAX_ATTEMPTS, new Date().toISOString(), userId],
    );
    for (const raw of rows) {
      let row: OutboxRow;
      try {
        row = parseRow(raw);
      } catch (error) {
        console.warn(`[outbox] parseRow: corrupt headers for ${String(raw.id)}, dropping row:`, error);
        await db.execute('DELETE FROM outbox WHERE id = $1', [raw.id as string]);
        continue;
      }
      const outcome = await sendOutboxRow(row);
      if (outcome === 'retry' || outcome === 'no-token') break;
    }
  } finally {
    passRunning = false;
  }
}

let workerStarted = false;

export function startOutboxWorker(): void {
  if (workerStarted) return;
  workerStarted = true;
  const pass = () => void drainOutbox().catch((error) => console.warn('[outbox] pass failed:', error));
  pass();
  setInterval(pass, WORKER_INTERVAL_MS);
  const onShown = () => {
    if (document.visibilityState === 'visible') pass();
  };
  window.addEventListener('focus', onShown);
  document.addEventListener('visibilitychange', onShown);
}

// The latest direct change of each user, kind and key started in this window, by its number.
let changeCount = 0;
const latestDirectChange = new Map<string, number>();

// The direct attempt first; queued only when a retry can mend the failure. True when accepted.
// Queued rows of the same kind and key made before this change are older values: they are removed
// before the attempt (so no pass sends them meanwhile) and again after it (rows an older change queued
// while this attempt ran), and a failed attempt queues this change as made when it started.
export async function sendOrEnqueue(request: OutboxRequest): Promise<boolean> {
  const madeAt = new Date().toISOString();
  const url = resolveOutboxEndpoint(request.endpoint);
  const token = await getAccessToken();
  const userId = request.dedupeKey ? (await getCurrentUserId()) || null : null;
  const keyName = `${userId ?? ''}\n${request.kind}\n${request.dedupeKey ?? ''}`;
  const change = ++changeCount;
  if (request.dedupeKey) latestDirectChange.set(keyName, change);
  const dropOlder = async () => {
    if (request.dedupeKey) await deleteOlderOfKey(request.kind, request.dedupeKey, userId, madeAt);
  };
  await dropOlder();
  const accepted = await attemptDirect(request, url, token);
  await dropOlder();
  if (accepted !== 'retry') return accepted === 'ok';
  // A newer change of this key started in this window while this attempt ran: it has been sent or
  // queued itself, and this older value must not be queued after it.
  if (request.dedupeKey && latestDirectChange.get(keyName) !== change) return false;
  await enqueueAt(request, madeAt);
  return false;
}

async function attemptDirect(
  request: OutboxRequest,
  url: string,
  token: string | null,
): Promise<'ok' | 'dropped' | 'retry'> {
  const body = bodyText(request.body);
  const headers: Record<string, string> = { Accept: 'application/json', ...request.headers };
  if (body !== null && !('Content-Type' in headers) && !('content-type' in headers)) {
    headers['Content-Type'] = 'application/json';
  }
  if (token && isOnWebBase(url)) {
    for (const name of Object.keys(headers)) if (name.toLowerCase() === 'authorization') delete headers[name];
    headers.Authorization = `Bearer ${token}`;
  }
  try {
    const response = await requestWithTimeout(url, request.method, headers, body);
    if (isSuccess(response.status)) return 'ok';
    if (isNonRetryable(response.status)) {
      console.warn(`[outbox] ${request.kind} ${request.method} → ${response.status}, NOT enqueuing (non-retryable)`);
      return 'dropped';
    }
  } catch (error) {
    console.warn(`[outbox] ${request.kind} direct attempt threw, falling back to queue:`, error);
  }
  return 'retry';
}

// The kinds among `kinds` that have a change still to be sent for the signed-in user (or nobody).
export async function queuedKinds(kinds: readonly string[]): Promise<Set<string>> {
  if (kinds.length === 0) return new Set();
  const db = await getDb();
  const userId = await getCurrentUserId();
  const marks = kinds.map((_, i) => `$${i + 3}`).join(', ');
  const rows = await db.select<{ kind: string }>(
    `SELECT DISTINCT kind FROM outbox WHERE attempts < $1 AND (user_id IS NULL OR user_id = '' OR user_id = $2) AND kind IN (${marks})`,
    [OUTBOX_MAX_ATTEMPTS, userId, ...kinds],
  );
  return new Set(rows.map((row) => row.kind));
}

// Rows still to be sent, of the signed-in user and of nobody; another user's rows are not counted.
export async function countPendingOutbox(): Promise<number> {
  return countRows('attempts < $1');
}

export async function countFailedOutbox(): Promise<number> {
  return countRows('attempts >= $1');
}

async function countRows(condition: string): Promise<number> {
  const db = await getDb();
  const userId = await getCurrentUserId();
  const rows = await db.select<{ n: number }>(
    `SELECT COUNT(*) as n FROM outbox WHERE ${condition} AND (user_id IS NULL OR user_id = '' OR user_id = $2)`,
    [OUTBOX_MAX_ATTEMPTS, userId],
  );
  return Number(rows[0]?.n ?? 0);
}

// Gives the rows that gave up (of the signed-in user and of nobody) a fresh set of attempts, due now,
// so that the next drain sends them again.
export async function rearmFailedOutbox(): Promise<void> {
  const db = await getDb();
  const userId = await getCurrentUserId();
  await db.execute(
    "UPDATE outbox SET attempts = 0, next_retry_at = $1 WHERE attempts >= $2 AND (user_id IS NULL OR user_id = '' OR user_id = $3)",
    [new Date().toISOString(), OUTBOX_MAX_ATTEMPTS, userId],
  );
}
