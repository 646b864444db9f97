// The figures of the insight screens: the billing overview of four windows of time and the dashboard
// snapshot with the account's plan, employees, key count and environmental figures.
import {
  fetchApiKeyCount,
  fetchEmployees,
  fetchPlan,
  type Employee,
  type PlanInfo,
  fetchBillingHistory,
  type BillingHistory,
  type HistoryOutcome,
} from '../billing';
import { estimateEnvironment, type EnvironmentFigures } from './greenAiFormulas';

export interface BillingSummary {
  customerSavingsUsd: number;
  grossSavingsUsd: number;
  customerChargeUsd: number;
  tokensUsed: number;
  tokensSaved: number;
  requestCount: number;
  savingsPct: number;
  energyKwh?: number;
  co2Kg?: number;
  waterLiters?: number;
  gpuHours?: number;
  datacenterAreaM2?: number;
}

export interface DailyUsagePoint {
  date: string;
  customerChargeUsd: number;
  tokensUsed: number;
  customerSavingsUsd: number;
  requestCount: number;
}

export interface BillingOverview {
  today: BillingSummary;
  month: BillingSummary;
  total: BillingSummary;
  daily30: DailyUsagePoint[];
  // Some window could not be fetched (no answer or a server error while signed in): its zeros are
  // not real figures.
  degraded: boolean;
}

export interface DashboardSnapshot {
  plan: PlanInfo | null;
  employees: Employee[] | null;
  apiKeyCount: number | null;
  billing: BillingOverview;
  environment: EnvironmentFigures;
  fetchedAtMs: number;
  degraded: boolean;
}

export function emptyBillingSummary(): BillingSummary {
  return {
    customerSavingsUsd: 0,
    grossSavingsUsd: 0,
    customerChargeUsd: 0,
    tokensUsed: 0,
    tokensSaved: 0,
    requestCount: 0,
    savingsPct: 0,
  };
}

export function toBillingSummary(history: BillingHistory | null): BillingSummary {
  if (!history) return emptyBillingSummary();
  const s = history.summary;
  const summary: BillingSummary = {
    customerSavingsUsd: s.totalCustomerSavingsUsd,
    grossSavingsUsd: s.totalSavingsUsd,
    customerChargeUsd: s.totalSpentUsd,
    tokensUsed: s.totalTokensUsed,
    tokensSaved: s.totalTokensSaved,
    requestCount: s.totalRequests,
    savingsPct: s.totalSavingsPct ?? 0,
  };
  if (s.totalEnergyKwh !== undefined) summary.energyKwh = s.totalEnergyKwh;
  if (s.totalCo2Kg !== undefined) summary.co2Kg = s.totalCo2Kg;
  if (s.totalWaterLiters !== undefined) summary.waterLiters = s.totalWaterLiters;
  if (s.totalGpuHours !== undefined) summary.gpuHours = s.totalGpuHours;
  if (s.totalDatacenterAreaM2 !== undefined) summary.datacenterAreaM2 = s.totalDatacenterAreaM2;
  return summary;
}

// YYYY-MM-DD of the date's local calendar day.
export function formatLocalDate(date: Date): string {
  const month = String(date.getMonth() + 1).padStart(2, '0');
  const day = String(date.getDate()).padStart(2, '0');
  return `${date.getFullYear()}-${month}-${day}`;
}

const YEAR_MS = 31_536_000_000;
const THIRTY_DAYS_MS = 2_592_000_000;

// Callers that ask while a read is on its way share it: the chat screen's column and its savings box ask
// as they are first shown, and the same four history reads made twice at once would give the same figures.
let pendingSummary: Promise<BillingOverview> | null = null;

export function getBillingSummary(): Promise<BillingOverview> {
  pendingSummary ??= readBillingSummary().finally(() => {
    pendingSummary = null;
  });
  return pendingSummary;
}

async function readBillingSummary(): Promise<BillingOverview> {
  const now = new Date();
  const today = formatLocalDate(now);
  const monthStart = formatLocalDate(new Date(now.getFullYear(), now.getMonth(), 1));
  const yearAgo = new Date(now.getTime() - YEAR_MS).toISOString().slice(0, 10);
  const thirtyDaysAgo = new Date(now.getTime() - THIRTY_DAYS_MS).toISOString().slice(0, 10);
  const reads = await Promise.all([
    fetchBillingHistory(today, today, 100, 'day'),
    fetchBillingHistory(monthStart, today, 500, 'day'),
    fetchBillingHistory(yearAgo, today, 500, 'month'),
    fetchBillingHistory(thirtyDaysAgo, today, 500, 'day'),
  ]);
  const [todayRead, monthRead, totalRead, dailyRead] = reads;
  const daily30 = (dailyRead.history?.periods ?? []).map((period) => ({
    date: period.date,
    customerChargeUsd: period.customer_charge_usd,
    tokensUsed: period.tokens_used,
    customerSavingsUsd: period.customer_savings_usd,
    requestCount: period.request_count,
  }));
  return {
    today: toBillingSummary(todayRead.history),
    month: toBillingSummary(monthRead.history),
    total: toBillingSummary(totalRead.history),
    daily30,
    degraded: reads.some((read) => read.outcome === ('unreachable' satisfies HistoryOutcome)),
  };
}

export async function getDashboardSnapshot(): Promise<DashboardSnapshot> {
  const [plan, employees, apiKeyCount, billing] = await Promise.all([
    fetchPlan().catch(() => null),
    fetchEmployees().catch(() => null),
    fetchApiKeyCount().catch(() => null),
    getBillingSummary(),
  ]);
  const total = billing.total;
  const reported = [total.energyKwh, total.co2Kg, total.waterLiters, total.gpuHours, total.datacenterAreaM2];
  const environment = reported.some((value) => value !== undefined)
    ? {
        energyKwh: total.energyKwh ?? 0,
        co2Kg: total.co2Kg ?? 0,
        waterLiters: total.waterLiters ?? 0,
        gpuHours: total.gpuHours ?? 0,
        datacenterAreaM2: total.datacenterAreaM2 ?? 0,
      }
    : await estimateEnvironment(total.tokensUsed);
  return { plan, employees, apiKeyCount, billing, environment, fetchedAtMs: Date.now(), degraded: billing.degraded };
}
