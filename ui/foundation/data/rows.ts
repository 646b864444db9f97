// The row mappers of conversations and messages: the records the chat keeps in memory and how they map
// to their table columns. Pure: no database, no bridge.
import type { SqlValue } from '../../host';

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

export type Row = Record<string, SqlValue>;

export function readConversation(row: Row): Conversation {
  return {
    id: row.id as string,
    title: row.title as string,
    createdAt: row.created_at as string,
    updatedAt: row.updated_at as string,
    autoTitled: row.auto_titled === 1 || row.auto_titled === null || row.auto_titled === undefined,
  };
}

const MESSAGE_COLUMNS = [
  'id',
  'conv_id',
  'role',
  'content',
  'tokens_saved',
  'recall_count',
  'compression_ratio',
  'original_tokens',
  'compressed_tokens',
  'cost_with_corvina',
  'cost_without_corvina',
  'customer_charge',
  'gross_savings',
  'balance_after',
  'customer_savings',
  'tamrik_profit',
  'customer_type',
  'model_used',
  'routing_reason',
  'recall_keywords',
  'qvs_data',
  'tokens_saved_customer',
  'tokens_saved_tamrik',
  'bonus_burn',
  'mode',
  'first_turn',
  'balance_estimated',
  'listprice_usd',
  'tier',
  'enterprise_discount_pct_applied',
  'request_id',
  'recall_sources',
  'ts',
  'user_id',
];
export const INSERT_MESSAGE = `INSERT OR REPLACE INTO messages (${MESSAGE_COLUMNS.join(', ')}) VALUES (${MESSAGE_COLUMNS.map(
  (_, i) => `$${i + 1}`,
).join(', ')})`;

const flag = (value: boolean | undefined): number | null => (value === undefined ? null : value ? 1 : 0);
const jsonList = (list: unknown[] | undefined): string | null =>
  list && list.length > 0 ? JSON.stringify(list) : null;

export function messageValues(m: Message, userId: string): SqlValue[] {
  return [
    m.id,
    m.convId,
    m.role,
    m.content,
    m.tokensSaved ?? 0,
    m.recallCount ?? 0,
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
  const sources = readRecallSourceItems(parsed);
  return sources.length > 0 ? sources : undefined;
}

// The recall sources of a parsed list, stored or received: items without a snippet are skipped, and
// fields of the wrong type are left out.
export function readRecallSourceItems(parsed: unknown): RecallSource[] {
  if (!Array.isArray(parsed)) return [];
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
  return sources;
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
