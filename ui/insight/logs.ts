// The request, audit and recall logs: their rows, read from the chat history and the audit table on this
// machine for the signed-in user, and their CSV files.
import type { Database } from '../foundation/db';
import { parseRecallKeywords, withSignedInUser } from '../foundation/persistence';
import type { AuditEvent } from '../foundation/auditLog';
import { quotedCsvText } from './csv';

export const REQUEST_LOG_LIMIT = 500;
export const RECALL_LOG_LIMIT = 1000;
export const AUDIT_LOG_LIMIT = 2000;
const SNIPPET_LENGTH = 80;

export interface RequestLogRow {
  ts: string;
  model: string;
  tokensIn: number;
  // The tokens compression removed from the prompt.
  tokensOut: number;
  recall: number;
  costUsd: number;
}

export interface RecallLogRow {
  ts: string;
  conversationTitle: string;
  snippet: string;
  recallCount: number;
  keywords: string[];
}

const num = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);
const text = (value: unknown) => (typeof value === 'string' ? value : value == null ? '' : String(value));

export function requestLogRow(row: Record<string, unknown>): RequestLogRow {
  const compressed = num(row.compressed_tokens);
  return {
    ts: text(row.ts),
    model: text(row.model_used) || '—',
    tokensIn: compressed,
    tokensOut: Math.max(0, num(row.original_tokens) - compressed),
    recall: num(row.recall_count),
    costUsd: num(row.customer_charge),
  };
}

// One line of plain text: markdown marks and white space become single blanks, cut at 80 UTF-16 units.
export function recallSnippet(content: string): string {
  const plain = content
    .replace(/[*_`#>-]+/g, ' ')
    .replace(/\s+/g, ' ')
    .trim();
  return plain.length > SNIPPET_LENGTH ? `${plain.slice(0, SNIPPET_LENGTH)}…` : plain;
}

export function recallLogRow(row: Record<string, unknown>): RecallLogRow {
  return {
    ts: text(row.ts),
    conversationTitle: text(row.title) || '—',
    snippet: recallSnippet(text(row.content)),
    recallCount: num(row.recall_count),
    keywords: parseRecallKeywords(typeof row.recall_keywords === 'string' ? row.recall_keywords : null) ?? [],
  };
}

export function loadRequestLog(): Promise<RequestLogRow[]> {
  return withSignedInUser<RequestLogRow[]>([], async (db: Database, userId) => {
    const rows = await db.select<Record<string, unknown>>(
      `SELECT ts, model_used, original_tokens, compressed_tokens, recall_count, customer_charge
         FROM messages WHERE user_id = $1 AND role = 'assistant'
        ORDER BY ts DESC LIMIT $2`,
      [userId, REQUEST_LOG_LIMIT],
    );
    return rows.map(requestLogRow);
  });
}

export function loadRecallLog(): Promise<RecallLogRow[]> {
  return withSignedInUser<RecallLogRow[]>([], async (db: Database, userId) => {
    const rows = await db.select<Record<string, unknown>>(
      `SELECT m.ts, c.title, m.content, m.recall_count, m.recall_keywords
         FROM messages m LEFT JOIN conversations c ON c.id = m.conv_id
        WHERE m.user_id = $1 AND m.role = 'assistant' AND m.recall_count > 0
        ORDER BY m.ts DESC LIMIT $2`,
      [userId, RECALL_LOG_LIMIT],
    );
    return rows.map(recallLogRow);
  });
}

const csv = (header: string[], lines: string[]) => [header.join(','), ...lines].join('\n');

export function requestLogCsv(rows: RequestLogRow[]): string {
  return csv(
    ['timestamp', 'model', 'tokens_in', 'tokens_out', 'recall', 'cost_usd'],
    rows.map((r) => [r.ts, quotedCsvText(r.model), r.tokensIn, r.tokensOut, r.recall, r.costUsd.toFixed(6)].join(',')),
  );
}

export function auditLogCsv(events: AuditEvent[]): string {
  return csv(
    ['timestamp', 'category', 'action', 'details'],
    events.map((e) => [e.ts, e.category, e.action, quotedCsvText(e.details ?? '')].join(',')),
  );
}

export function recallLogCsv(rows: RecallLogRow[]): string {
  return csv(
    ['timestamp', 'conversation', 'recall_count', 'keywords'],
    rows.map((r) =>
      [r.ts, quotedCsvText(r.conversationTitle), r.recallCount, quotedCsvText(r.keywords.join('; '))].join(','),
    ),
  );
}

// The log tables' date and time in the interface's locale, shown in local time (or `timeZone`); a text
// that is no timestamp is shown as stored.
export function formatLogTime(ts: string, language: string, withSeconds = false, timeZone?: string): string {
  const date = new Date(ts);
  if (Number.isNaN(date.getTime())) return ts;
  return new Intl.DateTimeFormat(language === 'nb' ? 'nb-NO' : 'en-US', {
    year: 'numeric',
    month: '2-digit',
    day: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
    ...(withSeconds ? { second: '2-digit' } : {}),
    timeZone,
  }).format(date);
}
