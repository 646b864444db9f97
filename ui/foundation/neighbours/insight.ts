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

export function formatLocalDate(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

// The Green AI formulas; until the insight subsystem lands, the built-in default the chat reads.
export interface GreenAiFormulas {
  compressionRatioDefault: number;
}

export async function getFormulas(): Promise<GreenAiFormulas> {
  return { compressionRatioDefault: 0.91 };
}

// The account's usage totals and the dashboard figures; until the insight subsystem lands, an account
// with no usage.
export interface BillingSummaryTotals {
  tokensUsed: number;
  customerSavingsUsd: number;
}

export interface BillingOverview {
  total: BillingSummaryTotals;
  month: Record<string, unknown>;
  today: Record<string, unknown>;
}

export interface EnvironmentFigures {
  energyKwh: number;
  co2Kg: number;
  waterLiters: number;
  gpuHours: number;
}

export interface DashboardSnapshot {
  plan: unknown;
  employees: unknown[] | null;
  apiKeyCount: number | null;
  billing: BillingOverview;
  environment: EnvironmentFigures;
}

const NO_USAGE: BillingOverview = { total: { tokensUsed: 0, customerSavingsUsd: 0 }, month: {}, today: {} };

export async function getBillingSummary(): Promise<BillingOverview> {
  return NO_USAGE;
}

export async function getDashboardSnapshot(): Promise<DashboardSnapshot> {
  return {
    plan: null,
    employees: null,
    apiKeyCount: null,
    billing: NO_USAGE,
    environment: { energyKwh: 0, co2Kg: 0, waterLiters: 0, gpuHours: 0 },
  };
}
