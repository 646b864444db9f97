// The proxy's per-answer metrics: what the request cost, what compression saved, what was recalled and
// how far the answer can be trusted, read from its `X-Corvina-` response headers and from the `_qvs`
// object of a non-streamed answer. Pure readers: no state, no input or output, and they never fail.
import { readRecallSourceItems, type Message, type MessageMode, type RecallSource } from '../foundation/persistence';
import { isObject } from '../foundation/json';

export type { RecallSource };

type Compliance = 'ok' | 'failed' | 'not_applicable';
type SourcesStatus = 'validated' | 'available' | 'unavailable';
type DataSource = 'training-data' | 'kestrel-memory' | 'mixed';

// A type alias (not an interface) so it fits the message's stored trust-data record.
export type QvsData = {
  confidence?: number;
  level?: string;
  sources?: unknown[];
  alignment?: string;
  alignmentChecks?: unknown[];
  processId?: string;
  processSteps?: string[];
  sourceCount?: number;
  compliance?: Compliance;
  sourcesStatus?: SourcesStatus;
  status?: 'verified' | 'partial' | 'failed';
  source?: string;
  trust?: 'high' | 'medium' | 'low' | 'critical';
  qvsVersion?: string;
  dataSource?: DataSource;
  dataSourceLabel?: string;
  dataSourceBreakdown?: { kestrel_pct: number; training_pct: number };
};

export interface CorvinaHeaderMetrics {
  tokensSaved: number;
  tokensSavedCustomer: number;
  tokensSavedTamrik: number;
  listpriceUsd: number;
  tier: string;
  originalTokens: number;
  compressedTokens: number;
  grossSavings: number;
  customerSavings: number;
  customerCharge: number;
  tamrikProfit: number;
  customerType: 'api' | 'credit';
  compressionRatio: number;
  memoryUsage: number;
  recallCount: number;
  recallKeywords: string[];
  recallSources: RecallSource[];
  balanceAfter: number | null;
  balanceEstimated: boolean;
  mode: MessageMode;
  billingDegradedReason: string;
  enterpriseDiscountPctApplied: number;
  requestId: string;
  qvs: QvsData;
}

// The shared guards of the enumerations both readers use.
const COMPLIANCE: readonly string[] = ['ok', 'failed', 'not_applicable'];
const SOURCES_STATUS: readonly string[] = ['validated', 'available', 'unavailable'];
const DATA_SOURCE: readonly string[] = ['training-data', 'kestrel-memory', 'mixed'];
const QVS_STATUS: readonly string[] = ['verified', 'partial', 'failed'];
const TRUST: readonly string[] = ['high', 'medium', 'low', 'critical'];
const MODES: readonly string[] = ['passive', 'first-turn', 'passthrough', 'degraded'];

const isCompliance = (v: unknown): v is Compliance => typeof v === 'string' && COMPLIANCE.includes(v);
const isSourcesStatus = (v: unknown): v is SourcesStatus => typeof v === 'string' && SOURCES_STATUS.includes(v);
const isDataSource = (v: unknown): v is DataSource => typeof v === 'string' && DATA_SOURCE.includes(v);

// Case-insensitive lookup over a header record; absent gives undefined.
export type HeaderLookup = (name: string) => string | undefined;

export function headerLookup(headers: Record<string, string> | null | undefined): HeaderLookup {
  const lower = new Map<string, string>();
  for (const [name, value] of Object.entries(headers ?? {})) {
    if (typeof value === 'string') lower.set(name.toLowerCase(), value);
  }
  return (name) => lower.get(name.toLowerCase());
}

// --- reading rules ---

const LEADING_INT = /^\s*[+-]?\d+/;
const LEADING_DECIMAL = /^\s*[+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?/;

export function readCount(value: string | undefined): number {
  if (!value) return 0;
  const match = LEADING_INT.exec(value);
  if (!match) return 0;
  const n = Number(match[0]);
  return Number.isFinite(n) && n !== 0 ? n : 0;
}

function leadingDecimal(value: string): number | null {
  const match = LEADING_DECIMAL.exec(value);
  if (!match) return null;
  const n = Number(match[0]);
  return Number.isFinite(n) ? n : null;
}

export function readDecimal(value: string | undefined): number {
  if (!value) return 0;
  return leadingDecimal(value) ?? 0;
}

export function readOptionalDecimal(value: string | undefined): number | null {
  if (!value) return null;
  return leadingDecimal(value);
}

export function readMoney(value: string | undefined): number {
  const n = readDecimal(value);
  return n > 0 ? n : 0;
}

function readMoneyWithFallback(get: HeaderLookup, newer: string, older: string): number {
  const value = get(newer);
  return readMoney(value !== undefined ? value : get(older));
}

export function readFlag(value: string | undefined): boolean {
  const v = (value ?? '').trim().toLowerCase();
  return v === 'true' || v === '1' || v === 'yes';
}

export function readCommaList(value: string | undefined): string[] {
  if (!value) return [];
  return value
    .split(',')
    .map((piece) => piece.trim())
    .filter((piece) => piece !== '');
}

function readJsonArray(value: string | undefined): unknown[] {
  if (!value) return [];
  try {
    const parsed: unknown = JSON.parse(value);
    return Array.isArray(parsed) ? parsed : [];
  } catch {
    return [];
  }
}

const stepText = (step: unknown): string =>
  typeof step === 'string' ? step : typeof step === 'object' && step !== null ? JSON.stringify(step) : String(step);

export function readStepList(value: string | undefined): string[] {
  if (!value) return [];
  const trimmed = value.trim();
  if (trimmed.startsWith('[')) {
    try {
      const parsed: unknown = JSON.parse(trimmed);
      if (Array.isArray(parsed)) return parsed.map(stepText);
    } catch {
      // Not JSON after all: read as a comma list below.
    }
  }
  return readCommaList(trimmed);
}

function readEnum<T extends string>(value: string | undefined, members: readonly string[]): T | undefined {
  return value !== undefined && members.includes(value) ? (value as T) : undefined;
}

// --- recall sources ---

function decodeBase64Utf8(text: string): string {
  const binary = atob(text);
  const bytes = Uint8Array.from(binary, (c) => c.charCodeAt(0));
  return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
}

export function parseRecallSources(value: string | null | undefined): RecallSource[] {
  const trimmed = (value ?? '').trim();
  if (trimmed === '') return [];
  let parsed: unknown;
  try {
    parsed = JSON.parse(decodeBase64Utf8(trimmed));
  } catch (error) {
    console.warn('[headerParser] parseRecallSources failed:', error);
    return [];
  }
  return readRecallSourceItems(parsed);
}

// --- the whole reading ---

function readQvsHeaders(get: HeaderLookup): QvsData {
  const qvs: QvsData = {
    confidence: readCount(get('X-Corvina-QVS-Confidence')),
    level: get('X-Corvina-QVS-Level') ?? '',
    sources: readJsonArray(get('X-Corvina-QVS-Sources')),
    alignment: get('X-Corvina-QVS-Alignment') ?? '',
    alignmentChecks: readJsonArray(get('X-Corvina-QVS-Alignment-Checks')),
    processId: get('X-Corvina-QVS-Process-Id') ?? '',
    processSteps: readStepList(get('X-Corvina-QVS-Process-Steps')),
    sourceCount: readCount(get('X-Corvina-QVS-Source-Count')),
  };
  const compliance = readEnum<Compliance>(get('X-Corvina-QVS-Compliance'), COMPLIANCE);
  if (compliance) qvs.compliance = compliance;
  const sourcesStatus = readEnum<SourcesStatus>(get('X-Corvina-QVS-Sources-Status'), SOURCES_STATUS);
  if (sourcesStatus) qvs.sourcesStatus = sourcesStatus;
  const status = readEnum<NonNullable<QvsData['status']>>(get('X-Corvina-QVS-Status'), QVS_STATUS);
  if (status) qvs.status = status;
  const source = get('X-Corvina-QVS-Source');
  if (source !== undefined) qvs.source = source;
  const trust = readEnum<NonNullable<QvsData['trust']>>(get('X-Corvina-QVS-Trust'), TRUST);
  if (trust) qvs.trust = trust;
  const version = get('X-Corvina-QVS-Version');
  if (version !== undefined) qvs.qvsVersion = version;
  const dataSource = readEnum<DataSource>(get('X-Corvina-QVS-Data-Source'), DATA_SOURCE);
  if (dataSource) qvs.dataSource = dataSource;
  const label = get('X-Corvina-QVS-Data-Source-Label');
  if (label !== undefined) qvs.dataSourceLabel = label;
  return qvs;
}

export function parseCorvinaHeaders(
  headers: Record<string, string> | HeaderLookup | null | undefined,
): CorvinaHeaderMetrics {
  const get = typeof headers === 'function' ? headers : headerLookup(headers);
  const requestId = [get('X-Corvina-Request-Id'), get('X-Request-Id')].find((v) => v !== undefined && v !== '') ?? '';
  return {
    tokensSaved: readCount(get('X-Corvina-Tokens-Saved')),
    tokensSavedCustomer: readCount(get('X-Corvina-Tokens-Saved-Customer')),
    tokensSavedTamrik: readCount(get('X-Corvina-Tokens-Saved-Tamrik')),
    listpriceUsd: readMoneyWithFallback(get, 'X-Corvina-Cost-Basis-Listprice-Usd', 'X-Corvina-Cost-Basis-Listprice'),
    tier: get('X-Corvina-Tier') ?? '',
    originalTokens: readCount(get('X-Corvina-Original-Tokens')),
    compressedTokens: readCount(get('X-Corvina-Compressed-Tokens')),
    grossSavings: readMoneyWithFallback(get, 'X-Corvina-Gross-Savings-Usd', 'X-Corvina-Gross-Savings'),
    customerSavings: readMoneyWithFallback(get, 'X-Corvina-Customer-Savings-Usd', 'X-Corvina-Savings-To-Customer'),
    customerCharge: readMoneyWithFallback(get, 'X-Corvina-Customer-Charge-Usd', 'X-Corvina-Customer-Charge'),
    tamrikProfit: readMoneyWithFallback(get, 'X-Corvina-Tamrik-Profit-Usd', 'X-Corvina-Tamrik-Profit'),
    customerType: get('X-Corvina-Customer-Type') === 'api' ? 'api' : 'credit',
    compressionRatio: readDecimal(get('X-Corvina-Compression-Ratio')),
    memoryUsage: readCount(get('X-Corvina-Memory-Usage')),
    recallCount: readCount(get('X-Corvina-Recall-Count')),
    recallKeywords: readCommaList(get('X-Corvina-Recall-Keywords')),
    recallSources: parseRecallSources(get('X-Corvina-Recall-Sources')),
    balanceAfter: readOptionalDecimal(get('X-Corvina-Balance-After')),
    balanceEstimated: readFlag(get('X-Corvina-Balance-Estimated')),
    mode: readEnum<MessageMode>(get('X-Corvina-Mode'), MODES) ?? 'normal',
    billingDegradedReason: get('X-Corvina-Billing-Degraded') ?? '',
    enterpriseDiscountPctApplied: readDecimal(get('X-Corvina-Enterprise-Discount-Applied-Pct')),
    requestId,
    qvs: readQvsHeaders(get),
  };
}

export function parseQvsBody(value: unknown): QvsData {
  const qvs: QvsData = {};
  if (!isObject(value)) return qvs;
  const { confidence, alignment, sources, process } = value;
  if (isObject(confidence)) {
    if (typeof confidence.score === 'number') qvs.confidence = confidence.score;
    if (typeof confidence.level === 'string') qvs.level = confidence.level;
  }
  if (isObject(alignment)) {
    if (typeof alignment.status === 'string') qvs.alignment = alignment.status;
    if (Array.isArray(alignment.checks)) qvs.alignmentChecks = alignment.checks;
  }
  if (Array.isArray(sources)) {
    qvs.sources = sources;
    qvs.sourceCount = sources.length;
  }
  if (isObject(process)) {
    if (typeof process.id === 'string') qvs.processId = process.id;
    if (Array.isArray(process.steps)) {
      qvs.processSteps = process.steps
        .map((step) =>
          typeof step === 'string' ? step : isObject(step) && typeof step.name === 'string' ? step.name : '',
        )
        .filter((step) => step !== '');
    }
  }
  if (isCompliance(value.compliance)) qvs.compliance = value.compliance;
  if (isSourcesStatus(value.sources_status)) qvs.sourcesStatus = value.sources_status;
  if (isDataSource(value.data_source)) qvs.dataSource = value.data_source;
  if (typeof value.data_source_label === 'string') qvs.dataSourceLabel = value.data_source_label;
  const breakdown = value.data_source_breakdown;
  if (isObject(breakdown) && typeof breakdown.kestrel_pct === 'number' && typeof breakdown.training_pct === 'number') {
    qvs.dataSourceBreakdown = { kestrel_pct: breakdown.kestrel_pct, training_pct: breakdown.training_pct };
  }
  return qvs;
}

// The trust data of a non-streamed answer: the header reading (proxy route, confidence not 0) with the
// body's `_qvs` fields laid over it when that reading's confidence is above 0.
export function mergeQvs(headerQvs: QvsData | null, body: unknown): QvsData | undefined {
  const start = headerQvs && headerQvs.confidence !== 0 ? { ...headerQvs } : undefined;
  const qvsBody = isObject(body) ? body._qvs : undefined;
  if (isObject(qvsBody)) {
    const fromBody = parseQvsBody(qvsBody);
    if ((fromBody.confidence ?? 0) > 0) return { ...(start ?? {}), ...fromBody };
  }
  return start;
}

// Copies a streamed answer's reading onto its record: each field only when it carries something.
export function streamedMetricFields(m: CorvinaHeaderMetrics, firstUserMessage: boolean): Partial<Message> {
  const out: Partial<Message> = {
    customerCharge: m.customerCharge,
    customerType: m.customerType,
    balanceEstimated: m.balanceEstimated,
    mode: m.mode,
    firstTurn: firstUserMessage && !(m.recallCount > 0),
  };
  const positive = [
    'tokensSaved',
    'tokensSavedCustomer',
    'tokensSavedTamrik',
    'listpriceUsd',
    'recallCount',
    'compressionRatio',
    'grossSavings',
    'customerSavings',
    'tamrikProfit',
    'enterpriseDiscountPctApplied',
    'originalTokens',
    'compressedTokens',
  ] as const;
  for (const field of positive) if (m[field] > 0) out[field] = m[field];
  if (m.tier !== '') out.tier = m.tier;
  if (m.recallKeywords.length > 0) out.recallKeywords = m.recallKeywords;
  if (m.recallSources.length > 0) out.recallSources = m.recallSources;
  if ((m.qvs.confidence ?? 0) > 0) out.qvsData = m.qvs;
  if (m.balanceAfter !== null) out.balanceAfter = m.balanceAfter;
  if (m.billingDegradedReason !== '') out.billingDegradedReason = m.billingDegradedReason;
  if (m.requestId !== '') out.requestId = m.requestId;
  return out;
}

// The same for a non-streamed answer: every field as read, with the merged trust data.
export function batchMetricFields(m: CorvinaHeaderMetrics, firstUserMessage: boolean, body: unknown): Partial<Message> {
  const out: Partial<Message> = {
    tokensSaved: m.tokensSaved,
    tokensSavedCustomer: m.tokensSavedCustomer,
    tokensSavedTamrik: m.tokensSavedTamrik,
    listpriceUsd: m.listpriceUsd,
    recallCount: m.recallCount,
    recallKeywords: m.recallKeywords,
    recallSources: m.recallSources,
    customerCharge: m.customerCharge,
    grossSavings: m.grossSavings,
    customerSavings: m.customerSavings,
    tamrikProfit: m.tamrikProfit,
    customerType: m.customerType,
    balanceAfter: m.balanceAfter,
    balanceEstimated: m.balanceEstimated,
    mode: m.mode,
    firstTurn: firstUserMessage && !(m.recallCount > 0),
    requestId: m.requestId,
    originalTokens: m.originalTokens,
    compressedTokens: m.compressedTokens,
  };
  if (m.tier !== '') out.tier = m.tier;
  if (m.billingDegradedReason !== '') out.billingDegradedReason = m.billingDegradedReason;
  if (m.enterpriseDiscountPctApplied > 0) out.enterpriseDiscountPctApplied = m.enterpriseDiscountPctApplied;
  const qvs = mergeQvs(m.qvs, body);
  if (qvs) out.qvsData = qvs;
  return out;
}
