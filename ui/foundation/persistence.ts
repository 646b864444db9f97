// Data access over the local database: conversations and messages of the signed-in user, the
// settings rows, the model cache, knowledge documents, lab results, analytics events and the wipe.
import { getDb, SECRET_SETTING_KEYS } from './db';
import type { SqlValue } from '../host/sql';

export interface Conversation {
  id: string;
  title: string;
  createdAt: string;
  updatedAt: string;
  // Stored as 1 unless explicitly false.
  autoTitled?: boolean;
}

export type MessageRole = 'user' | 'assistant';
export type MessageMode = 'normal' | 'passive' | 'first-turn' | 'passthrough' | 'degraded';
export const MESSAGE_MODES: readonly MessageMode[] = ['normal', 'passive', 'first-turn', 'passthrough', 'degraded'];

export interface RecallSource {
  snippet: string;
  turnNumber?: number;
  score?: number;
  ts?: string;
}

// The trust-score data of an answer as the proxy sent it; stored as JSON and read back as parsed.
export type QvsData = { [key: string]: unknown };

export interface Message {
  id: string;
  convId: string;
  role: MessageRole;
  content: string;
  ts: string;
  tokensSaved: number;
  recallCount: number;
  compressionRatio?: number;
  originalTokens?: number;
  compressedTokens?: number;
  costWithCorvina?: number;
  costWithoutCorvina?: number;
  customerCharge?: number;
  grossSavings?: number;
  balanceAfter?: number | null;
  customerSavings?: number;
  tamrikProfit?: number;
  customerType?: 'api' | 'credit';
  modelUsed?: string;
  routingReason?: string;
  recallKeywords?: string[];
  qvsData?: QvsData;
  tokensSavedCustomer?: number;
  tokensSavedTamrik?: number;
  bonusBurn?: number;
  mode?: MessageMode;
  firstTurn?: boolean;
  balanceEstimated?: boolean;
  listpriceUsd?: number;
  tier?: string;
  enterpriseDiscountPctApplied?: number;
  requestId?: string;
  recallSources?: RecallSource[];
  // Kept in memory only.
  billingDegradedReason?: string;
}

type Row = Record<string, SqlValue>;

// The signed-in user's id, read anew by every call; the empty text when nobody is signed in.
export async function getCurrentUserId(): Promise<string> {
  const db = await getDb();
  const rows = await db.select<{ value: string }>('SELECT value FROM settings WHERE key = $1', ['USER_ID']);
  return rows[0]?.value ?? '';
}

// Cloud copies are started without waiting; a failure, even to load the module, changes nothing here.
function startSync(run: (sync: typeof import('./aiSync')) => Promise<unknown>): void {
  import('./aiSync').then(run).catch(() => {});
}

const nowIso = () => new Date().toISOString();

// ---- Conversations ----

function readConversation(row: Row): Conversation {
  return {
    id: row.id as string,
    title: row.title as string,
    createdAt: row.created_at as string,
    updatedAt: row.updated_at as string,
    autoTitled: row.auto_titled === 1 || row.auto_titled === null || row.auto_titled === undefined,
  };
}

export async function loadConversations(): Promise<Conversation[]> {
  const userId = await getCurrentUserId();
  if (!userId) return [];
  const db = await getDb();
  const rows = await db.select<Row>('SELECT * FROM conversations WHERE user_id = $1 ORDER BY updated_at DESC', [userId]);
  return rows.map(readConversation);
}

export async function writeConversationLocal(conversation: Conversation): Promise<void> {
  const userId = await getCurrentUserId();
  if (!userId) return;
  const db = await getDb();
  await db.execute(
    'INSERT OR REPLACE INTO conversations (id, title, created_at, updated_at, user_id, auto_titled) VALUES ($1, $2, $3, $4, $5, $6)',
    [
      conversation.id,
      conversation.title,
      conversation.createdAt,
      conversation.updatedAt,
      userId,
      conversation.autoTitled === false ? 0 : 1,
    ],
  );
}

export async function saveConversation(conversation: Conversation): Promise<void> {
  await writeConversationLocal(conversation);
  startSync((sync) => sync.syncCreateConversation(conversation));
}

export async function deleteConversationLocal(id: string): Promise<void> {
  const userId = await getCurrentUserId();
  if (!userId) return;
  const db = await getDb();
  await db.execute('DELETE FROM messages WHERE conv_id = $1 AND user_id = $2', [id, userId]);
  await db.execute('DELETE FROM conversations WHERE id = $1 AND user_id = $2', [id, userId]);
}

export async function deleteConversation(id: string): Promise<void> {
  await deleteConversationLocal(id);
  startSync((sync) => sync.syncDeleteConversation(id));
}

async function retitle(id: string, title: string, autoTitled: boolean): Promise<void> {
  const userId = await getCurrentUserId();
  if (!userId) return;
  const db = await getDb();
  await db.execute(
    `UPDATE conversations SET title = $1, updated_at = $2, auto_titled = ${autoTitled ? 1 : 0} WHERE id = $3 AND user_id = $4`,
    [title, nowIso(), id, userId],
  );
  startSync((sync) => sync.syncConversationTitle(id, title, autoTitled));
}

export async function renameConversation(id: string, title: string): Promise<void> {
  await retitle(id, title, false);
}

export async function setAutoTitle(id: string, title: string): Promise<void> {
  await retitle(id, title, true);
}

// ---- Messages ----

const MESSAGE_COLUMNS = [
  'id', 'conv_id', 'role', 'content', 'tokens_saved', 'recall_count', 'compression_ratio', 'original_tokens',
  'compressed_tokens', 'cost_with_corvina', 'cost_without_corvina', 'customer_charge', 'gross_savings',
  'balance_after', 'customer_savings', 'tamrik_profit', 'customer_type', 'model_used', 'routing_reason',
  'recall_keywords', 'qvs_data', 'tokens_saved_customer', 'tokens_saved_tamrik', 'bonus_burn', 'mode',
  'first_turn', 'balance_estimated', 'listprice_usd', 'tier', 'enterprise_discount_pct_applied', 'request_id',
  'recall_sources', 'ts', 'user_id',
];
const INSERT_MESSAGE = `INSERT OR REPLACE INTO messages (${MESSAGE_COLUMNS.join(', ')}) VALUES (${MESSAGE_COLUMNS.map(
  (_, i) => `$${i + 1}`,
).join(', ')})`;

const flag = (value: boolean | undefined): number | null => (value === undefined ? null : value ? 1 : 0);
const jsonList = (list: unknown[] | undefined): string | null => (list && list.length > 0 ? JSON.stringify(list) : null);

function messageValues(m: Message, userId: string): SqlValue[] {
  return [
    m.id,
    m.convId,
    m.role,
    m.content,
    m.tokensSaved ?? null,
    m.recallCount ?? null,
    m.compressionRatio || 0,
    m.originalTokens ?? 0,
    m.compressedTokens ?? 0,
    m.costWithCorvina ?? 0,
    m.costWithoutCorvina ?? 0,
    m.customerCharge ?? 0,
    m.grossSavings ?? 0,
    m.balanceAfter ?? null,
    m.customerSavings ?? 0,
    m.tamrikProfit ?? 0,
    m.customerType ?? null,
    m.modelUsed || null,
    m.routingReason || null,
    jsonList(m.recallKeywords),
    m.qvsData === undefined || m.qvsData === null ? null : JSON.stringify(m.qvsData),
    m.tokensSavedCustomer ?? 0,
    m.tokensSavedTamrik ?? 0,
    m.bonusBurn ?? 0,
    m.mode ?? null,
    flag(m.firstTurn),
    flag(m.balanceEstimated),
    m.listpriceUsd ?? 0,
    m.tier ?? null,
    m.enterpriseDiscountPctApplied ?? 0,
    m.requestId ?? null,
    jsonList(m.recallSources),
    m.ts,
    userId,
  ];
}

export function parseRecallKeywords(text: SqlValue | undefined): string[] | undefined {
  if (typeof text !== 'string' || text === '') return undefined;
  if (text.startsWith('[')) {
    try {
      const parsed: unknown = JSON.parse(text);
      if (Array.isArray(parsed)) return parsed.map((item) => String(item)).filter((item) => item !== '');
    } catch {
      // Not JSON after all: read it as a comma-separated list.
    }
  }
  const pieces = text
    .split(',')
    .map((piece) => piece.trim())
    .filter((piece) => piece !== '');
  return pieces.length > 0 ? pieces : undefined;
}

export function parseRecallSources(text: SqlValue | undefined): RecallSource[] | undefined {
  if (typeof text !== 'string' || text === '') return undefined;
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return undefined;
  }
  if (!Array.isArray(parsed)) return undefined;
  const sources: RecallSource[] = [];
  for (const item of parsed) {
    if (typeof item !== 'object' || item === null || Array.isArray(item)) continue;
    const { snippet, turnNumber, score, ts } = item as Record<string, unknown>;
    if (typeof snippet !== 'string' || snippet === '') continue;
    const source: RecallSource = { snippet };
    if (typeof turnNumber === 'number' && Number.isFinite(turnNumber)) source.turnNumber = turnNumber;
    if (typeof score === 'number' && Number.isFinite(score)) source.score = score;
    if (typeof ts === 'string' && ts !== '') source.ts = ts;
    sources.push(source);
  }
  return sources.length > 0 ? sources : undefined;
}

function parseQvs(text: SqlValue | undefined): QvsData | undefined {
  if (typeof text !== 'string' || text === '') return undefined;
  try {
    return JSON.parse(text) as QvsData;
  } catch {
    return undefined;
  }
}

// Optional figures: NULL (a row older than the column) reads as absent.
const OPTIONAL_NUMBERS = [
  ['customerCharge', 'customer_charge'],
  ['grossSavings', 'gross_savings'],
  ['customerSavings', 'customer_savings'],
  ['tamrikProfit', 'tamrik_profit'],
  ['tokensSavedCustomer', 'tokens_saved_customer'],
  ['tokensSavedTamrik', 'tokens_saved_tamrik'],
  ['bonusBurn', 'bonus_burn'],
] as const;
// Kept only when above 0.
const POSITIVE_NUMBERS = [
  ['listpriceUsd', 'listprice_usd'],
  ['enterpriseDiscountPctApplied', 'enterprise_discount_pct_applied'],
] as const;
// Kept only when not empty.
const OPTIONAL_TEXTS = [
  ['modelUsed', 'model_used'],
  ['routingReason', 'routing_reason'],
  ['tier', 'tier'],
  ['requestId', 'request_id'],
] as const;

// Reads a stored message by the column rules: optional figures stored as NULL are absent, the base
// figures come back as stored.
export function readMessage(row: Row): Message {
  const m: Message = {
    id: row.id as string,
    convId: row.conv_id as string,
    role: row.role as MessageRole,
    content: row.content as string,
    ts: row.ts as string,
    tokensSaved: row.tokens_saved as number,
    recallCount: row.recall_count as number,
    compressionRatio: row.compression_ratio as number,
    originalTokens: row.original_tokens as number,
    compressedTokens: row.compressed_tokens as number,
    costWithCorvina: row.cost_with_corvina as number,
    costWithoutCorvina: row.cost_without_corvina as number,
    balanceAfter: (row.balance_after ?? null) as number | null,
  };
  for (const [field, column] of OPTIONAL_NUMBERS) {
    const value = row[column];
    if (typeof value === 'number') m[field] = value;
  }
  for (const [field, column] of POSITIVE_NUMBERS) {
    const value = row[column];
    if (typeof value === 'number' && value > 0) m[field] = value;
  }
  for (const [field, column] of OPTIONAL_TEXTS) {
    const value = row[column];
    if (typeof value === 'string' && value !== '') m[field] = value;
  }
  if (row.customer_type === 'api' || row.customer_type === 'credit') m.customerType = row.customer_type;
  if (MESSAGE_MODES.includes(row.mode as MessageMode)) m.mode = row.mode as MessageMode;
  if (row.first_turn === 1 || row.first_turn === 0) m.firstTurn = row.first_turn === 1;
  if (row.balance_estimated === 1 || row.balance_estimated === 0) m.balanceEstimated = row.balance_estimated === 1;
  const keywords = parseRecallKeywords(row.recall_keywords);
  if (keywords) m.recallKeywords = keywords;
  const qvs = parseQvs(row.qvs_data);
  if (qvs !== undefined) m.qvsData = qvs;
  const sources = parseRecallSources(row.recall_sources);
  if (sources) m.recallSources = sources;
  return m;
}

export async function loadMessages(convId: string): Promise<Message[]> {
  const userId = await getCurrentUserId();
  if (!userId) return [];
  const db = await getDb();
  const rows = await db.select<Row>('SELECT * FROM messages WHERE conv_id = $1 AND user_id = $2 ORDER BY ts ASC', [
    convId,
    userId,
  ]);
  return rows.map(readMessage);
}

export async function writeMessageLocal(message: Message): Promise<void> {
  const userId = await getCurrentUserId();
  if (!userId) return;
  const db = await getDb();
  await db.execute(INSERT_MESSAGE, messageValues(message, userId));
}

export async function saveMessage(message: Message): Promise<void> {
  await writeMessageLocal(message);
  if (message.content.trim() !== '') startSync((sync) => sync.syncMessage(message));
}

export async function loadTotalSavings(): Promise<{ totalTokensSaved: number }> {
  const userId = await getCurrentUserId();
  if (!userId) return { totalTokensSaved: 0 };
  const db = await getDb();
  const rows = await db.select<{ total: number | null }>(
    'SELECT COALESCE(SUM(tokens_saved), 0) as total FROM messages WHERE user_id = $1',
    [userId],
  );
  return { totalTokensSaved: Number(rows[0]?.total) || 0 };
}

export async function loadTotalTokensUsed(): Promise<number> {
  const userId = await getCurrentUserId();
  if (!userId) return 0;
  const db = await getDb();
  const rows = await db.select<{ total: number | null }>(
    'SELECT COALESCE(SUM(compressed_tokens), 0) as total FROM messages WHERE user_id = $1 AND role = $2',
    [userId, 'assistant'],
  );
  return Number(rows[0]?.total) || 0;
}

// ---- Settings rows ----

// Every name the vault keeps, the sign-in's identity token and the vault's own key included, and
// any provider key the vault may hold under the same prefix.
const VAULT_KEY_NAMES = new Set<string>([...SECRET_SETTING_KEYS, 'ID_TOKEN', 'CREDENTIAL_ENC_KEY']);

export function isSecretSettingKey(key: string): boolean {
  const upper = key.toUpperCase();
  return VAULT_KEY_NAMES.has(upper) || upper.startsWith('PROVIDER_API_KEY');
}

export async function loadSetting(key: string): Promise<string | null> {
  const db = await getDb();
  const rows = await db.select<{ value: string }>('SELECT value FROM settings WHERE key = $1', [key]);
  return rows.length > 0 ? rows[0].value : null;
}

export async function saveSetting(key: string, value: string): Promise<void> {
  if (isSecretSettingKey(key)) {
    throw new Error(
      `[persistence] Refusing to write secret '${key}' to SQLite. Use storeCredential() from src/lib/credentials instead.`,
    );
  }
  const db = await getDb();
  await db.execute('INSERT OR REPLACE INTO settings (key, value) VALUES ($1, $2)', [key, value]);
}

// ---- Model cache (shared by all users) ----

export interface CachedModel {
  id: string;
  name: string;
  provider: string;
  providerKey: string;
  inputPricePer1k: number;
  outputPricePer1k: number;
  available: boolean;
}

export async function loadModels(): Promise<Row[]> {
  const db = await getDb();
  return db.select<Row>('SELECT * FROM models ORDER BY provider, name');
}

export async function saveModels(models: CachedModel[]): Promise<void> {
  const db = await getDb();
  const stamp = nowIso();
  for (const model of models) {
    await db.execute(
      'INSERT OR REPLACE INTO models (id, name, provider, provider_key, input_price_per_1k, output_price_per_1k, available, updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)',
      [
        model.id,
        model.name,
        model.provider,
        model.providerKey,
        model.inputPricePer1k,
        model.outputPricePer1k,
        model.available ? 1 : 0,
        stamp,
      ],
    );
  }
}

export async function getModelsLastUpdated(): Promise<string | null> {
  const db = await getDb();
  const rows = await db.select<{ updated_at: string | null }>('SELECT MAX(updated_at) as updated_at FROM models');
  return rows[0]?.updated_at ?? null;
}

// ---- Knowledge documents, lab results, analytics events of the current user ----

export interface KnowledgeDoc {
  id: string;
  filename: string;
  content: string;
  pinned: boolean;
  createdAt: string;
}

export interface LabResultInput {
  id: string;
  testType: string;
  runAt: string;
  resultJson: string;
}

export interface AnalyticsEventInput {
  id: string;
  eventType: string;
  tokensSaved: number;
  costSaved: number;
  compressionRatio: number;
  model: string | null;
  ts: string;
}

export async function loadKnowledgeDocs(): Promise<Row[]> {
  const userId = await getCurrentUserId();
  if (!userId) return [];
  const db = await getDb();
  return db.select<Row>('SELECT * FROM knowledge_docs WHERE user_id = $1 ORDER BY created_at DESC', [userId]);
}

export async function saveKnowledgeDoc(doc: KnowledgeDoc): Promise<void> {
  const userId = await getCurrentUserId();
  if (!userId) return;
  const db = await getDb();
  await db.execute(
    'INSERT INTO knowledge_docs (id, filename, content, pinned, created_at, user_id) VALUES ($1, $2, $3, $4, $5, $6)',
    [doc.id, doc.filename, doc.content, doc.pinned ? 1 : 0, doc.createdAt, userId],
  );
}

export async function deleteKnowledgeDoc(id: string): Promise<void> {
  const userId = await getCurrentUserId();
  if (!userId) return;
  const db = await getDb();
  await db.execute('DELETE FROM knowledge_docs WHERE id = $1 AND user_id = $2', [id, userId]);
}

export async function toggleKnowledgeDocPinned(id: string): Promise<void> {
  const userId = await getCurrentUserId();
  if (!userId) return;
  const db = await getDb();
  await db.execute(
    'UPDATE knowledge_docs SET pinned = CASE WHEN pinned = 0 THEN 1 ELSE 0 END WHERE id = $1 AND user_id = $2',
    [id, userId],
  );
}

export async function loadLabResults(): Promise<Row[]> {
  const userId = await getCurrentUserId();
  if (!userId) return [];
  const db = await getDb();
  return db.select<Row>('SELECT * FROM lab_results WHERE user_id = $1 ORDER BY run_at DESC', [userId]);
}

export async function saveLabResult(result: LabResultInput): Promise<void> {
  const userId = await getCurrentUserId();
  if (!userId) return;
  const db = await getDb();
  await db.execute('INSERT INTO lab_results (id, test_type, run_at, result_json, user_id) VALUES ($1, $2, $3, $4, $5)', [
    result.id,
    result.testType,
    result.runAt,
    result.resultJson,
    userId,
  ]);
}

export async function saveAnalyticsEvent(event: AnalyticsEventInput): Promise<void> {
  const userId = await getCurrentUserId();
  if (!userId) return;
  const db = await getDb();
  await db.execute(
    'INSERT INTO analytics_events (id, event_type, tokens_saved, cost_saved, compression_ratio, model, ts, user_id) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)',
    [event.id, event.eventType, event.tokensSaved, event.costSaved, event.compressionRatio, event.model, event.ts, userId],
  );
}

export async function getAnalyticsEvents(days = 30): Promise<Row[]> {
  const userId = await getCurrentUserId();
  if (!userId) return [];
  const db = await getDb();
  const since = new Date(Date.now() - days * 86_400_000).toISOString();
  return db.select<Row>(
    'SELECT event_type, tokens_saved, cost_saved, compression_ratio, model, ts FROM analytics_events WHERE ts > $1 AND user_id = $2 ORDER BY ts ASC',
    [since, userId],
  );
}

// ---- Wipe ----

export interface WipeResult {
  conversations: number;
  messages: number;
  knowledgeDocs: number;
  labResults: number;
  analyticsEvents: number;
  auditEvents: number;
}

export const NO_USER_TO_WIPE = 'Ingen innlogget bruker — logg inn før nullstilling';

// Table names are fixed here; only the user id is bound.
const COUNTED_TABLES: [keyof WipeResult, string][] = [
  ['conversations', 'conversations'],
  ['messages', 'messages'],
  ['knowledgeDocs', 'knowledge_docs'],
  ['labResults', 'lab_results'],
  ['analyticsEvents', 'analytics_events'],
  ['auditEvents', 'audit_log'],
];
const WIPE_ORDER = ['messages', 'conversations', 'knowledge_docs', 'lab_results', 'analytics_events', 'audit_log'];

export async function wipeAllUserData(): Promise<WipeResult> {
  const userId = await getCurrentUserId();
  if (!userId) throw new Error(NO_USER_TO_WIPE);
  const db = await getDb();
  const counts = {} as WipeResult;
  for (const [field, table] of COUNTED_TABLES) {
    const rows = await db.select<{ n: number }>(`SELECT COUNT(*) as n FROM ${table} WHERE user_id = $1`, [userId]);
    counts[field] = Number(rows[0]?.n ?? 0);
  }
  for (const table of WIPE_ORDER) await db.execute(`DELETE FROM ${table} WHERE user_id = $1`, [userId]);
  await db.execute('DELETE FROM settings WHERE key IN ($1, $2)', [`ai_sync_conv_seq:${userId}`, `ai_sync_msg_seq:${userId}`]);
  return counts;
}
