// The cloud copy of the signed-in user's conversations: local changes go out through the outbox,
// remote changes come in by incremental pulls that are written locally without being queued again.
import { apiRequest } from './apiRequest';
import { getDb } from './db';
import { getAccessToken } from './ports';
import { sendHttpRequest } from './httpRequest';
import { drainOutbox, enqueueOutbox, type OutboxRequest } from './outbox';
import {
  MESSAGE_MODES,
  deleteConversationLocal,
  getCurrentUserId,
  loadMessagesAmong,
  writeConversationLocal,
  writeMessageLocal,
  type Conversation,
  type Message,
  type MessageMode,
  type RecallSource,
} from './persistence';
import { useSettingsStore } from './settingsStore';
import { isObject } from './json';

const CONVERSATIONS_PATH = '/api/ai/conversations';
const EPOCH_ISO = new Date(0).toISOString();

// Ids may come from the cloud, so they are always encoded where they enter a path.
const conversationPath = (id: string) => `${CONVERSATIONS_PATH}/${encodeURIComponent(id)}`;

// The user whose copy is synchronised: signed in, with a known user id.
async function syncUser(): Promise<string | null> {
  if (!useSettingsStore.getState().isConnectedToTamrik) return null;
  return (await getCurrentUserId()) || null;
}

// ---- Pushes ----

async function queue(request: OutboxRequest): Promise<void> {
  if (!(await syncUser())) return;
  try {
    await enqueueOutbox(request);
  } catch (error) {
    console.warn('[aiSync] enqueue failed:', error);
    return;
  }
  void drainOutbox().catch(() => {
    // The worker's next pass sends the row.
  });
}

export async function syncCreateConversation(conversation: Conversation): Promise<void> {
  await queue({
    kind: 'ai-conv-create',
    method: 'POST',
    endpoint: CONVERSATIONS_PATH,
    body: { id: conversation.id, title: conversation.title },
  });
}

export async function syncConversationTitle(id: string, title: string, autoTitled: boolean): Promise<void> {
  await queue({
    kind: 'ai-conv-title',
    method: 'PATCH',
    endpoint: conversationPath(id),
    body: { title, autoTitled },
    dedupeKey: id,
  });
}

export async function syncDeleteConversation(id: string): Promise<void> {
  await queue({ kind: 'ai-conv-delete', method: 'DELETE', endpoint: conversationPath(id), dedupeKey: id });
}

// Only the text of a message leaves the installation; its metrics never do.
export async function syncMessage(message: Message): Promise<void> {
  await queue({
    kind: 'ai-msg',
    method: 'POST',
    endpoint: `${conversationPath(message.convId)}/messages`,
    body: { messages: [{ id: message.id, role: message.role, content: message.content, ts: message.ts }] },
  });
}

// ---- Reading remote records ----

type RemoteRecord = Record<string, unknown>;

const isText = (v: unknown): v is string => typeof v === 'string' && v !== '';
const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isBoolean = (v: unknown): v is boolean => typeof v === 'boolean';

// The first key whose value is present and not null decides; a value of the wrong type counts as absent.
function pick<T>(record: RemoteRecord, keys: readonly string[], accept: (v: unknown) => v is T): T | undefined {
  for (const key of keys) {
    if (!Object.prototype.hasOwnProperty.call(record, key)) continue;
    const value = record[key];
    if (value === undefined || value === null) continue;
    return accept(value) ? value : undefined;
  }
  return undefined;
}

function oneOf<T extends string>(values: readonly T[]) {
  return (v: unknown): v is T => typeof v === 'string' && (values as readonly string[]).includes(v);
}

function sequenceOf(record: RemoteRecord): number {
  return pick(record, ['seq', 'Seq'], isNumber) ?? 0;
}

// The records of a pull answer: an array, or the first array under one of the usual envelope keys.
export function recordsOf(body: unknown): unknown[] {
  if (Array.isArray(body)) return body;
  if (isObject(body)) {
    for (const key of ['items', 'conversations', 'messages', 'data']) {
      if (Array.isArray(body[key])) return body[key] as unknown[];
    }
  }
  return [];
}

export interface RemoteConversation {
  conversation: Conversation;
  deleted: boolean;
}

export function readRemoteConversation(record: unknown): RemoteConversation | null {
  if (!isObject(record)) return null;
  const id = pick(record, ['id', 'Id'], isText);
  if (!id) return null;
  return {
    conversation: {
      id,
      title: pick(record, ['title', 'Title'], isText) ?? '',
      createdAt: pick(record, ['createdAt', 'createdAtUtc', 'CreatedAtUtc'], isText) ?? EPOCH_ISO,
      updatedAt: pick(record, ['updatedAt', 'updatedAtUtc', 'UpdatedAtUtc'], isText) ?? EPOCH_ISO,
      autoTitled: pick(record, ['autoTitled', 'AutoTitled'], isBoolean) ?? true,
    },
    deleted: pick(record, ['isDeleted', 'IsDeleted'], isBoolean) === true,
  };
}

function readMeta(record: RemoteRecord): RemoteRecord | undefined {
  const raw = pick(
    record,
    ['metaJson', 'MetaJson'],
    (v): v is string | RemoteRecord => typeof v === 'string' || isObject(v),
  );
  if (raw === undefined) return undefined;
  if (isObject(raw)) return raw;
  try {
    const parsed: unknown = JSON.parse(raw);
    return isObject(parsed) ? parsed : undefined;
  } catch {
    return undefined;
  }
}

// Optional number fields, each with the keys tried in order.
const NUMBER_FIELDS: [keyof Message, string[]][] = [
  ['tokensSavedCustomer', ['tokensSavedCustomer', 'TokensSavedCustomer']],
  ['tokensSavedTamrik', ['tokensSavedTamrik', 'TokensSavedTamrik']],
  ['listpriceUsd', ['listpriceUsd', 'ListpriceUsd']],
  ['compressionRatio', ['compressionRatio', 'CompressionRatio']],
  ['originalTokens', ['originalTokens', 'OriginalTokens']],
  ['compressedTokens', ['compressedTokens', 'CompressedTokens']],
  ['customerCharge', ['customerCharge', 'customerChargeUsd', 'CustomerChargeUsd']],
  ['bonusBurn', ['bonusBurn', 'bonusBurnUsd', 'BonusBurnUsd']],
  ['grossSavings', ['grossSavings', 'grossSavingsUsd', 'GrossSavingsUsd']],
  ['customerSavings', ['customerSavings', 'customerSavingsUsd', 'CustomerSavingsUsd']],
  ['tamrikProfit', ['tamrikProfit', 'tamrikProfitUsd', 'TamrikProfitUsd']],
  ['enterpriseDiscountPctApplied', ['enterpriseDiscountPctApplied', 'EnterpriseDiscountPctApplied']],
];

const TEXT_FIELDS: [keyof Message, string[]][] = [
  ['tier', ['tier', 'Tier']],
  ['requestId', ['requestId', 'RequestId']],
  ['modelUsed', ['modelUsed', 'ModelUsed']],
  ['routingReason', ['routingReason', 'RoutingReason']],
];

export interface RemoteMessage {
  message: Message;
  // Whether the record named its own time (otherwise the time of the pull stands in).
  hasTime: boolean;
}

export function readRemoteMessage(record: unknown, convId: string, nowIso: string): RemoteMessage | null {
  if (!isObject(record)) return null;
  const id = pick(record, ['id', 'Id'], isText);
  const role = pick(record, ['role', 'Role'], oneOf(['user', 'assistant'] as const));
  if (!id || !role) return null;
  const ts = pick(record, ['ts', 'Ts'], isText);
  const message: Message = {
    id,
    convId,
    role,
    content: pick(record, ['content', 'Content'], isText) ?? '',
    tokensSaved: pick(record, ['tokensSaved', 'TokensSaved'], isNumber) ?? 0,
    recallCount: pick(record, ['recallCount', 'RecallCount'], isNumber) ?? 0,
    balanceAfter: pick(record, ['balanceAfter', 'balanceAfterUsd', 'BalanceAfterUsd'], isNumber) ?? null,
    ts: ts ?? nowIso,
  };
  const fields = message as unknown as Record<string, unknown>;
  for (const [field, keys] of NUMBER_FIELDS) {
    const value = pick(record, keys, isNumber);
    if (value !== undefined) fields[field] = value;
  }
  for (const [field, keys] of TEXT_FIELDS) {
    const value = pick(record, keys, isText);
    if (value !== undefined) fields[field] = value;
  }
  const customerType = pick(record, ['customerType', 'CustomerType'], oneOf(['api', 'credit'] as const));
  if (customerType) message.customerType = customerType;
  const balanceEstimated = pick(record, ['balanceEstimated', 'BalanceEstimated'], isBoolean);
  if (balanceEstimated !== undefined) message.balanceEstimated = balanceEstimated;
  const mode = pick(record, ['mode', 'Mode'], oneOf<MessageMode>(MESSAGE_MODES));
  if (mode) message.mode = mode;
  const firstTurn = pick(record, ['firstTurn', 'FirstTurn'], isBoolean);
  if (firstTurn !== undefined) message.firstTurn = firstTurn;

  const meta = readMeta(record);
  if (meta) {
    const keywords = pick(meta, ['recallKeywords'], Array.isArray);
    if (keywords) message.recallKeywords = keywords.map((k) => String(k));
    const sources = pick(meta, ['recallSources'], Array.isArray);
    if (sources) message.recallSources = sources as RecallSource[];
    const qvs = pick(meta, ['qvsData'], isObject);
    if (qvs) message.qvsData = qvs;
  }
  return { message, hasTime: ts !== undefined };
}

// ---- Pulls ----

// An authorised GET on the web base; nothing without a token, on a failing status or a non-JSON body.
async function authorisedGet(path: string): Promise<unknown> {
  const token = await getAccessToken();
  if (!token) return undefined;
  const response = await apiRequest(path, { auth: token, send: sendHttpRequest });
  if (response.status < 200 || response.status > 299) {
    console.warn('[aiSync] GET ' + path + ' → ' + response.status);
    return undefined;
  }
  try {
    return JSON.parse(response.body);
  } catch {
    console.warn('[aiSync] GET ' + path + ' → non-JSON body');
    return undefined;
  }
}

// The cursor after a pull: the highest sequence taken in, but never past a record whose local write
// failed, so that record is fetched again by the next pull.
class Cursor {
  private highest: number;
  private taken: number[] = [];
  private failedBelow = Infinity;

  constructor(private readonly since: number) {
    this.highest = since;
  }

  pass(seq: number): void {
    this.taken.push(seq);
  }

  fail(seq: number): void {
    this.failedBelow = Math.min(this.failedBelow, seq);
  }

  // Writes one record locally: passed when the write succeeds, failed (and warned about as `what`)
  // when it throws. Answers whether it was written.
  async write(seq: number, what: string, write: () => Promise<void>): Promise<boolean> {
    try {
      await write();
      this.pass(seq);
      return true;
    } catch (error) {
      console.warn(`[aiSync] ${what} failed:`, error);
      this.fail(seq);
      return false;
    }
  }

  // The new cursor, or null when it does not move.
  next(): number | null {
    for (const seq of this.taken) if (seq < this.failedBelow) this.highest = Math.max(this.highest, seq);
    return this.highest > this.since ? this.highest : null;
  }
}

const convCursorKey = (userId: string) => `ai_sync_conv_seq:${userId}`;
const msgCursorKey = (userId: string) => `ai_sync_msg_seq:${userId}`;

async function readSetting(key: string): Promise<string | null> {
  const db = await getDb();
  const rows = await db.select<{ value: string }>('SELECT value FROM settings WHERE key = $1', [key]);
  return rows.length > 0 ? rows[0].value : null;
}

async function writeSetting(key: string, value: string): Promise<void> {
  const db = await getDb();
  await db.execute('INSERT OR REPLACE INTO settings (key, value) VALUES ($1, $2)', [key, value]);
}

async function readConversationCursor(userId: string): Promise<number> {
  const value = Number(await readSetting(convCursorKey(userId)));
  return Number.isFinite(value) ? value : 0;
}

// Conversation id → highest message sequence taken in. Without a prototype, so an id such as
// "__proto__" is an entry like any other.
type MessageCursors = Record<string, unknown>;

async function readMessageCursors(userId: string): Promise<MessageCursors> {
  const cursors: MessageCursors = Object.create(null);
  try {
    const parsed: unknown = JSON.parse((await readSetting(msgCursorKey(userId))) ?? '');
    if (isObject(parsed)) Object.assign(cursors, parsed);
  } catch {
    // Missing or damaged: every conversation starts again from 0.
  }
  return cursors;
}

// True when the pull changed what the conversation holds. `shown`, when given, tells whether the
// conversation on screen already shows a stored message as it is: another pull of the same conversation
// (the start-up's) may have stored the cloud's copy after the screen read it, and then this pull, finding
// the copy already stored, still has to say the screen is behind.
export async function pullMessages(convId: string, shown?: (message: Message) => boolean): Promise<boolean> {
  const userId = await syncUser();
  if (!userId) return false;
  const cursors = await readMessageCursors(userId);
  const stored = cursors[convId];
  const since = isNumber(stored) ? stored : 0;
  const body = await authorisedGet(`${conversationPath(convId)}/messages?sinceSeq=${since}`);
  if (!body) return false;

  const nowIso = new Date().toISOString();
  const remote = recordsOf(body)
    .map((record) => ({ record, read: readRemoteMessage(record, convId, nowIso) }))
    .filter((r): r is { record: RemoteRecord; read: RemoteMessage } => r.read !== null);
  // A message held here keeps its own metrics: the cloud copy carries only its text. Only the messages
  // the answer names are read, not the whole conversation.
  const named = remote.map(({ read }) => read.message.id);
  const local = new Map<string, Message>(
    named.length > 0 ? (await loadMessagesAmong(convId, named)).map((m) => [m.id, m] as const) : [],
  );

  const cursor = new Cursor(since);
  let changed = false;
  // What this pull wrote, by id: a later record of the same message is compared with it.
  const current = new Map<string, Message>();
  for (const { record, read } of remote) {
    const seq = sequenceOf(record);
    const held = local.get(read.message.id);
    // The cloud's copy of what is stored here unchanged (what this device sent, mostly) needs no write,
    // and does not make the open conversation read again unless the screen does not show it yet.
    const stored = current.get(read.message.id) ?? held;
    if (
      stored &&
      stored.role === read.message.role &&
      stored.content === read.message.content &&
      (!read.hasTime || stored.ts === read.message.ts)
    ) {
      cursor.pass(seq);
      if (shown && !shown(stored)) changed = true;
      continue;
    }
    const message: Message = held
      ? {
          ...held,
          role: read.message.role,
          content: read.message.content,
          ts: read.hasTime ? read.message.ts : held.ts,
        }
      : read.message;
    if (await cursor.write(seq, 'writeMessageLocal', () => writeMessageLocal(message))) {
      current.set(message.id, message);
      changed = true;
    }
  }

  const next = cursor.next();
  if (next !== null) {
    cursors[convId] = next;
    await writeSetting(msgCursorKey(userId), JSON.stringify(cursors));
  }
  return changed;
}

export async function pullDelta(): Promise<boolean> {
  const userId = await syncUser();
  if (!userId) return false;
  const since = await readConversationCursor(userId);
  const body = await authorisedGet(`${CONVERSATIONS_PATH}?sinceSeq=${since}`);
  if (!body) return false;

  const cursor = new Cursor(since);
  const touched: string[] = [];
  let changed = false;
  for (const record of recordsOf(body)) {
    const seq = isObject(record) ? sequenceOf(record) : 0;
    const read = readRemoteConversation(record);
    if (!read) {
      // Nothing to write: the record is passed for good.
      cursor.pass(seq);
      continue;
    }
    const written = await cursor.write(seq, 'conversation upsert', async () => {
      if (read.deleted) {
        await deleteConversationLocal(read.conversation.id);
      } else {
        await writeConversationLocal(read.conversation);
        touched.push(read.conversation.id);
      }
    });
    if (written) changed = true;
  }

  const next = cursor.next();
  if (next !== null) await writeSetting(convCursorKey(userId), String(next));

  for (const id of touched) {
    if (await pullMessages(id)) changed = true;
  }
  return changed;
}
