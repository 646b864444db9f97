// The signed-in user's usage and billing history from the account service, read tolerantly and
// repaired where the server leaves totals out.
import { apiRequest } from '../foundation/apiRequest';
import { getAccessToken } from '../account/index';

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

export interface BillingHistoryPeriod {
  date: string;
  customer_charge_usd: number;
  gross_savings_usd: number;
  customer_savings_usd: number;
  tamrik_profit_usd: number;
  request_count: number;
  tokens_used: number;
}

export interface BillingIntegrity {
  sum_drift_usd?: number;
  sum_ok?: boolean;
  tokens_ok?: boolean;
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
  totalEnergyKwh?: number;
  totalCo2Kg?: number;
  totalWaterLiters?: number;
  totalGpuHours?: number;
  totalDatacenterAreaM2?: number;
  integrity?: BillingIntegrity;
}

export interface BillingHistory {
  entries: BillingHistoryEntry[];
  periods?: BillingHistoryPeriod[];
  summary: BillingHistorySummary;
}

export type HistoryPeriod = 'day' | 'month';

// Why a read gave no history: `unreachable` is no answer or a server error while signed in, which
// the views report as figures that could not be fetched rather than as zeros.
export type HistoryOutcome = 'ok' | 'signed-out' | 'unreachable' | 'refused';

type ServerObject = Record<string, unknown>;

const isObject = (value: unknown): value is ServerObject =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

// The first present (not null) key decides; it counts only when it holds a finite JSON number.
function finiteOrZero(server: ServerObject, keys: string[]): number {
  for (const key of keys) {
    const value = server[key];
    if (value === undefined || value === null) continue;
    return typeof value === 'number' && Number.isFinite(value) ? value : 0;
  }
  return 0;
}

function textOf(server: ServerObject, keys: string[]): string {
  for (const key of keys) {
    const value = server[key];
    if (value === undefined || value === null) continue;
    if (typeof value === 'string') return value;
    return typeof value === 'object' ? JSON.stringify(value) : String(value);
  }
  return '';
}

function readEntry(item: ServerObject): BillingHistoryEntry {
  return {
    timestamp: textOf(item, ['timestamp', 'ts']),
    provider: textOf(item, ['provider']),
    model: textOf(item, ['model']),
    tokens_input_sent: finiteOrZero(item, [
      'tokens_input_sent',
      'tokensInputSent',
      'tokens_in',
      'input_tokens',
      'inputTokens',
      'tokens_input',
    ]),
    tokens_output: finiteOrZero(item, ['tokens_output', 'tokensOutput', 'tokens_out', 'output_tokens', 'outputTokens']),
    tokens_input_saved: finiteOrZero(item, ['tokens_input_saved', 'tokensInputSaved', 'tokens_saved', 'tokensSaved']),
    customer_charge_usd: finiteOrZero(item, ['customer_charge_usd']),
    gross_savings_usd: finiteOrZero(item, ['gross_savings_usd']),
    customer_savings_usd: finiteOrZero(item, ['customer_savings_usd']),
    tamrik_profit_usd: finiteOrZero(item, ['tamrik_profit_usd']),
    balance_after_usd: finiteOrZero(item, ['balance_after_usd']),
  };
}

function readPeriod(item: ServerObject): BillingHistoryPeriod {
  return {
    date: textOf(item, ['date', 'period_start']),
    customer_charge_usd: finiteOrZero(item, ['customer_charge_usd']),
    gross_savings_usd: finiteOrZero(item, ['gross_savings_usd']),
    customer_savings_usd: finiteOrZero(item, ['customer_savings_usd']),
    tamrik_profit_usd: finiteOrZero(item, ['tamrik_profit_usd']),
    request_count: finiteOrZero(item, ['request_count']),
    tokens_used: finiteOrZero(item, ['tokens_used', 'tokensUsed', 'total_tokens_used']),
  };
}

function presentNumber(server: ServerObject, keys: string[], finiteOnly: boolean): number | undefined {
  for (const key of keys) {
    const value = server[key];
    if (value === undefined || value === null) continue;
    if (typeof value !== 'number') return undefined;
    return finiteOnly && !Number.isFinite(value) ? undefined : value;
  }
  return undefined;
}

function readIntegrity(value: unknown): BillingIntegrity | undefined {
  if (!isObject(value)) return undefined;
  const integrity: BillingIntegrity = {};
  if (typeof value.sum_drift_usd === 'number') integrity.sum_drift_usd = value.sum_drift_usd;
  if (typeof value.sum_ok === 'boolean') integrity.sum_ok = value.sum_ok;
  if (typeof value.tokens_ok === 'boolean') integrity.tokens_ok = value.tokens_ok;
  return integrity;
}

const ENVIRONMENT_KEYS: [keyof BillingHistorySummary, string, string][] = [
  ['totalEnergyKwh', 'total_energy_kwh', 'totalEnergyKwh'],
  ['totalCo2Kg', 'total_co2_kg', 'totalCo2Kg'],
  ['totalWaterLiters', 'total_water_liters', 'totalWaterLiters'],
  ['totalGpuHours', 'total_gpu_hours', 'totalGpuHours'],
  ['totalDatacenterAreaM2', 'total_datacenter_area_m2', 'totalDatacenterAreaM2'],
];

function zeroSummary(): BillingHistorySummary {
  return {
    totalSpentUsd: 0,
    totalSavingsUsd: 0,
    totalCustomerSavingsUsd: 0,
    totalTamrikProfitUsd: 0,
    totalTokensSaved: 0,
    totalTokensUsed: 0,
    totalRequests: 0,
  };
}

function readSummary(server: ServerObject, entryCount: number): BillingHistorySummary {
  const summary: BillingHistorySummary = {
    totalSpentUsd: finiteOrZero(server, ['total_spent_usd', 'totalSpentUsd']),
    totalSavingsUsd: finiteOrZero(server, ['total_savings_usd', 'totalSavingsUsd']),
    totalCustomerSavingsUsd: finiteOrZero(server, ['total_customer_savings_usd', 'totalCustomerSavingsUsd']),
    totalTamrikProfitUsd: finiteOrZero(server, ['total_tamrik_profit_usd', 'totalTamrikProfitUsd']),
    totalTokensSaved: finiteOrZero(server, ['total_tokens_saved', 'totalTokensSaved']),
    totalTokensUsed: finiteOrZero(server, [
      'total_tokens_used',
      'totalTokensUsed',
      'total_tokens',
      'totalTokens',
      'tokens_used',
      'tokensUsed',
    ]),
    totalRequests: finiteOrZero(server, ['total_requests', 'totalRequests']) || entryCount,
  };
  const pct = presentNumber(server, ['total_savings_pct', 'totalSavingsPct'], true);
  if (pct !== undefined) summary.totalSavingsPct = pct;
  for (const [field, snake, camel] of ENVIRONMENT_KEYS) {
    const value = presentNumber(server, [snake, camel], false);
    if (value !== undefined) (summary as unknown as Record<string, number>)[field] = value;
  }
  const integrity = readIntegrity(server._integrity);
  if (integrity) summary.integrity = integrity;
  return summary;
}

// The history from one parsed answer, repaired as far as the server's own rows allow.
export function readBillingHistory(body: ServerObject): BillingHistory {
  const entries = (Array.isArray(body.entries) ? body.entries : []).filter(isObject).map(readEntry);
  const periods = Array.isArray(body.periods) ? body.periods.filter(isObject).map(readPeriod) : undefined;
  const result: BillingHistory = { entries, summary: zeroSummary() };
  if (periods) result.periods = periods;
  if (entries.length === 0 && (periods?.length ?? 0) === 0) return result;

  const summary = readSummary(isObject(body.summary) ? body.summary : {}, entries.length);
  if (periods && periods.length > 0 && summary.totalSpentUsd === 0 && summary.totalSavingsUsd === 0) {
    summary.totalRequests = 0;
    for (const period of periods) {
      summary.totalSpentUsd += period.customer_charge_usd;
      summary.totalSavingsUsd += period.gross_savings_usd;
      summary.totalCustomerSavingsUsd += period.customer_savings_usd;
      summary.totalTamrikProfitUsd += period.tamrik_profit_usd;
      summary.totalRequests += period.request_count;
    }
  }
  if (entries.length > 0 && summary.totalSpentUsd === 0 && summary.totalSavingsUsd === 0) {
    for (const entry of entries) {
      summary.totalSpentUsd += entry.customer_charge_usd;
      summary.totalSavingsUsd += entry.gross_savings_usd;
      summary.totalCustomerSavingsUsd += entry.customer_savings_usd;
      summary.totalTamrikProfitUsd += entry.tamrik_profit_usd;
      summary.totalTokensSaved += entry.tokens_input_saved;
    }
    summary.totalRequests = entries.length;
  }
  if (summary.totalTokensUsed === 0 && entries.length > 0) {
    summary.totalTokensUsed = entries.reduce((sum, entry) => sum + entry.tokens_input_sent + entry.tokens_output, 0);
  }
  if (summary.totalSavingsPct === undefined) {
    const whole = summary.totalSavingsUsd + summary.totalSpentUsd;
    summary.totalSavingsPct = whole > 0 ? Math.floor((summary.totalSavingsUsd / whole) * 100 + 0.5) : 0;
  }
  result.summary = summary;
  return result;
}

function timeZoneName(): string {
  try {
    return Intl.DateTimeFormat().resolvedOptions().timeZone || 'UTC';
  } catch {
    return 'UTC';
  }
}

export async function fetchBillingHistory(
  from: string,
  to: string,
  limit = 100,
  period: HistoryPeriod = 'day',
): Promise<{ history: BillingHistory | null; outcome: HistoryOutcome }> {
  let token: string | null;
  try {
    token = await getAccessToken();
  } catch {
    token = null;
  }
  if (!token) return { history: null, outcome: 'signed-out' };
  const query =
    `period=${encodeURIComponent(period)}&from=${encodeURIComponent(from)}&to=${encodeURIComponent(to)}` +
    `&limit=${limit}&tz=${encodeURIComponent(timeZoneName())}`;
  try {
    const response = await apiRequest(`/api/usage/history?${query}`, { auth: token });
    if (response.status >= 500) return { history: null, outcome: 'unreachable' };
    if (response.status !== 200) return { history: null, outcome: 'refused' };
    const body: unknown = JSON.parse(response.body);
    if (!body) return { history: null, outcome: 'refused' };
    if (!isObject(body)) return { history: readBillingHistory({}), outcome: 'ok' };
    return { history: readBillingHistory(body), outcome: 'ok' };
  } catch (error) {
    // A body that does not parse is an answer; only a call without one counts as unreachable.
    return { history: null, outcome: error instanceof SyntaxError ? 'refused' : 'unreachable' };
  }
}

export async function getBillingHistory(
  from: string,
  to: string,
  limit = 100,
  period: HistoryPeriod = 'day',
): Promise<BillingHistory | null> {
  return (await fetchBillingHistory(from, to, limit, period)).history;
}
