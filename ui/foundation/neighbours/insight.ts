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
