// The figures of the credit balance page, apart from any view: its balance level, the bar's fill and
// the usage summary.
import type { BillingHistory } from './billingHistory';
import { balanceBand, type BillingSettings } from './billingSettings';

export type PageBalanceLevel = 'critical' | 'low' | 'normal';

// The balance band, except that a negative balance is critical on this page.
export function pageBalanceLevel(
  balance: number,
  thresholds: Pick<BillingSettings, 'lowBalanceCriticalUsd' | 'lowBalanceWarnUsd'>,
): PageBalanceLevel {
  return balance < 0 ? 'critical' : balanceBand(balance, thresholds);
}

export function balanceStatusKey(balance: number, level: PageBalanceLevel): string {
  if (balance <= 0) return 'creditBalancePage.balanceEmpty';
  if (level === 'critical') return 'creditBalancePage.balanceCritical';
  if (level === 'low') return 'creditBalancePage.balanceLow';
  return 'creditBalancePage.balanceOk';
}

// Percent of the bar: the balance against a scale of 10, 100 or 1000 USD.
export function balanceBarPercent(balance: number): number {
  const scale = balance > 100 ? 1000 : balance > 10 ? 100 : 10;
  return Math.min(100, Math.max(0, (balance / scale) * 100));
}

export interface UsageFigures {
  requestCount: number;
  // null where the page shows "—".
  totalSpentUsd: number | null;
  tokensUsed: number | null;
  avgCostUsd: number | null;
}

export function usageFigures(
  history: BillingHistory | null,
  conversationCount: number,
  localTokenTotal: number | null,
): UsageFigures {
  const summary = history?.summary;
  const entrySum = history
    ? history.entries.reduce((sum, entry) => sum + (entry.tokens_input_sent || 0) + (entry.tokens_output || 0), 0)
    : 0;
  const tokens = [summary?.totalTokensUsed ?? 0, entrySum, localTokenTotal ?? 0].find((n) => n > 0) ?? 0;
  return {
    requestCount: summary ? summary.totalRequests : conversationCount,
    totalSpentUsd: summary ? summary.totalSpentUsd : null,
    tokensUsed: tokens > 0 ? tokens : null,
    avgCostUsd: summary && summary.totalRequests > 0 ? summary.totalSpentUsd / summary.totalRequests : null,
  };
}

// Today's date in UTC as YYYY-MM-DD.
export function utcToday(now = new Date()): string {
  return now.toISOString().slice(0, 10);
}
