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
}

export interface EnvironmentFigures {
  energyKwh: number;
  co2Kg: number;
  waterLiters: number;
  gpuHours: number;
}

export interface DashboardSnapshot {
  billing: BillingOverview;
  environment: EnvironmentFigures;
}

export async function getBillingSummary(): Promise<BillingOverview> {
  return { total: { tokensUsed: 0, customerSavingsUsd: 0 } };
}

export async function getDashboardSnapshot(): Promise<DashboardSnapshot> {
  return {
    billing: { total: { tokensUsed: 0, customerSavingsUsd: 0 } },
    environment: { energyKwh: 0, co2Kg: 0, waterLiters: 0, gpuHours: 0 },
  };
}
