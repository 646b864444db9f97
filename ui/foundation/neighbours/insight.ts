// What other subsystems use of the insight subsystem. Until it is built no usage history can be read,
// which its callers treat as a history that could not be fetched; it then turns this file into a
// re-export.

export interface BillingHistoryEntry {
  timestamp: string;
  provider: string;
  model: string;
  tokens_input_sent: number;
  tokens_output: number;
  tokens_input_saved: number;
  customer_charge_usd: number;
  gross_savings_usd: number;
  customer_savings_usd: number;
  tamrik_profit_usd: number;
  balance_after_usd: number;
}

export interface BillingHistorySummary {
  totalSpentUsd: number;
  totalSavingsUsd: number;
  totalCustomerSavingsUsd: number;
  totalTamrikProfitUsd: number;
  totalTokensSaved: number;
  totalTokensUsed: number;
  totalRequests: number;
  totalSavingsPct?: number;
}

export interface BillingHistory {
  entries: BillingHistoryEntry[];
  summary: BillingHistorySummary;
}

export async function getBillingHistory(
  _from: string,
  _to: string,
  _limit = 100,
  _period: 'day' | 'month' = 'day',
): Promise<BillingHistory | null> {
  return null;
}

// The audit log; nothing is recorded until the insight subsystem is built.
export async function logAuditEvent(_category: string, _action: string, _details?: string | null): Promise<void> {}

export interface DashboardSnapshot {
  plan: unknown;
  employees: unknown[] | null;
  apiKeyCount: number | null;
  billing: { month: Record<string, unknown>; today: Record<string, unknown> };
  environment: Record<string, unknown>;
}

export async function getDashboardSnapshot(): Promise<DashboardSnapshot> {
  return { plan: null, employees: null, apiKeyCount: null, billing: { month: {}, today: {} }, environment: {} };
}

export function formatLocalDate(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}
