// The figures of the model distribution and KESTREL savings reports, from the chat history stored on
// this machine for the signed-in user.
import type { Database } from '../foundation/db';
import { parseRecallKeywords, withSignedInUser } from '../foundation/persistence';

export interface ModelUsageRow {
  model: string;
  provider: string;
  requestCount: number;
  tokensUsed: number;
  spentUsd: number;
  savingsUsd: number;
  sharePct: number;
}

export interface KestrelStats {
  compressionAvg: number;
  compressionBest: number;
  tokensSavedTotal: number;
  tokensSavedYou: number;
  tokensSavedTamrik: number;
  recallTotal: number;
  recallTurns: number;
  topKeywords: [string, number][];
  roiBaselineUsd: number;
  roiWithCorvinaUsd: number;
}

export function emptyKestrelStats(): KestrelStats {
  return {
    compressionAvg: 0,
    compressionBest: 0,
    tokensSavedTotal: 0,
    tokensSavedYou: 0,
    tokensSavedTamrik: 0,
    recallTotal: 0,
    recallTurns: 0,
    topKeywords: [],
    roiBaselineUsd: 0,
    roiWithCorvinaUsd: 0,
  };
}

// The provider of a model: the catalogue entry of that id, else the longest id the name begins with.
export function providerForModel(model: string, catalogue: { id: string; provider: string }[]): string {
  const exact = catalogue.find((row) => row.id === model);
  const chosen =
    exact ??
    catalogue
      .filter((row) => row.id !== '' && model.startsWith(row.id))
      .reduce<{ id: string; provider: string } | undefined>(
        (best, row) => (best === undefined || row.id.length > best.id.length ? row : best),
        undefined,
      );
  return chosen?.provider ? chosen.provider : '—';
}

// Every keyword occurrence counts; ties keep the order in which keywords were first met.
export function countKeywords(values: string[], limit = 10): [string, number][] {
  const counts = new Map<string, number>();
  for (const value of values) {
    for (const keyword of parseRecallKeywords(value) ?? []) counts.set(keyword, (counts.get(keyword) ?? 0) + 1);
  }
  return [...counts.entries()].sort((a, b) => b[1] - a[1]).slice(0, limit);
}

const num = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

export function loadModelUsage(): Promise<ModelUsageRow[]> {
  return withSignedInUser<ModelUsageRow[]>([], async (db: Database, userId) => {
    const rows = await db.select<Record<string, unknown>>(
      `SELECT model_used AS model, COUNT(*) AS requests, COALESCE(SUM(compressed_tokens), 0) AS tokens,
              COALESCE(SUM(customer_charge), 0) AS spent, COALESCE(SUM(customer_savings), 0) AS savings
         FROM messages
        WHERE user_id = $1 AND role = 'assistant' AND model_used IS NOT NULL AND model_used != ''
        GROUP BY model_used ORDER BY requests DESC`,
      [userId],
    );
    const catalogue = (await db.select<{ id: string; provider: string }>('SELECT id, provider FROM models', [])).map(
      (row) => ({ id: String(row.id), provider: String(row.provider ?? '') }),
    );
    const total = rows.reduce((sum, row) => sum + num(row.requests), 0);
    return rows.map((row) => {
      const model = String(row.model ?? '') || '—';
      return {
        model,
        provider: providerForModel(model, catalogue),
        requestCount: num(row.requests),
        tokensUsed: num(row.tokens),
        spentUsd: num(row.spent),
        savingsUsd: num(row.savings),
        sharePct: total > 0 ? (num(row.requests) / total) * 100 : 0,
      };
    });
  });
}

// The list price of a message falls back to its cost without the proxy when it is missing or 0:
// missing numbers are stored as 0, so 0 means "not known" here.
export function loadKestrelStats(): Promise<KestrelStats> {
  return withSignedInUser(emptyKestrelStats(), async (db: Database, userId) => {
    const ratio = `CASE WHEN compression_ratio > 1 THEN compression_ratio / 100.0 ELSE NULLIF(compression_ratio, 0) END`;
    const [row] = await db.select<Record<string, unknown>>(
      `SELECT AVG(${ratio}) AS avg_ratio, MAX(${ratio}) AS best_ratio,
              COALESCE(SUM(tokens_saved), 0) AS saved, COALESCE(SUM(tokens_saved_customer), 0) AS saved_you,
              COALESCE(SUM(tokens_saved_tamrik), 0) AS saved_tamrik, COALESCE(SUM(recall_count), 0) AS recall,
              COALESCE(SUM(CASE WHEN recall_count > 0 THEN 1 ELSE 0 END), 0) AS recall_turns,
              COALESCE(SUM(CASE WHEN listprice_usd IS NOT NULL AND listprice_usd != 0 THEN listprice_usd
                                ELSE COALESCE(cost_without_corvina, 0) END), 0) AS baseline,
              COALESCE(SUM(customer_charge), 0) AS charged
         FROM messages WHERE user_id = $1 AND role = 'assistant'`,
      [userId],
    );
    const keywordRows = await db.select<{ recall_keywords: string }>(
      "SELECT recall_keywords FROM messages WHERE user_id = $1 AND recall_keywords IS NOT NULL AND recall_keywords != ''",
      [userId],
    );
    return {
      compressionAvg: num(row?.avg_ratio),
      compressionBest: num(row?.best_ratio),
      tokensSavedTotal: num(row?.saved),
      tokensSavedYou: num(row?.saved_you),
      tokensSavedTamrik: num(row?.saved_tamrik),
      recallTotal: num(row?.recall),
      recallTurns: num(row?.recall_turns),
      topKeywords: countKeywords(keywordRows.map((r) => String(r.recall_keywords))),
      roiBaselineUsd: num(row?.baseline),
      roiWithCorvinaUsd: num(row?.charged),
    };
  });
}
