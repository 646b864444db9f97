// The figures and number texts of the report screens and their PDFs, without the PDF writer, so the
// views can show them before it is loaded.
import type { BillingOverview, BillingSummary } from './dashboardService';
import { formatInteger, type EnvironmentFigures, type ScaledUnit } from './greenAiFormulas';

export type ReportPeriod = 'month' | 'year' | 'total';

export const REPORT_PERIODS: ReportPeriod[] = ['month', 'year', 'total'];

// `year` and `total` both show the last 365 days; only their names differ.
export function summaryForPeriod(billing: BillingOverview | undefined, period: ReportPeriod): BillingSummary | null {
  if (!billing) return null;
  return period === 'month' ? billing.month : billing.total;
}

export type ClimateMetric = 'energy' | 'co2' | 'water' | 'gpu' | 'area';

export interface ClimateRow {
  metric: ClimateMetric;
  value: number;
  unit: ScaledUnit;
}

export function climateRows(environment: EnvironmentFigures | null | undefined): ClimateRow[] {
  const value = (figure: number | undefined) => (typeof figure === 'number' && Number.isFinite(figure) ? figure : 0);
  return [
    { metric: 'energy', value: value(environment?.energyKwh), unit: 'kWh' },
    { metric: 'co2', value: value(environment?.co2Kg), unit: 'kg' },
    { metric: 'water', value: value(environment?.waterLiters), unit: 'L' },
    { metric: 'gpu', value: value(environment?.gpuHours), unit: 'h' },
    { metric: 'area', value: value(environment?.datacenterAreaM2), unit: 'm²' },
  ];
}

export interface TotalReportSummary {
  totalRequests: number;
  totalTokens: number;
  totalSpentUsd: number;
  totalSavingsUsd: number;
  savingsPct: number;
  avgCostPerRequest: number;
  avgTokensPerRequest: number;
}

const finite = (value: number | undefined) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

export function totalReportSummary(summary: BillingSummary | null | undefined): TotalReportSummary {
  const requests = finite(summary?.requestCount);
  const tokens = finite(summary?.tokensUsed);
  const spent = finite(summary?.customerChargeUsd);
  return {
    totalRequests: requests,
    totalTokens: tokens,
    totalSpentUsd: spent,
    totalSavingsUsd: finite(summary?.customerSavingsUsd),
    savingsPct: finite(summary?.savingsPct),
    avgCostPerRequest: requests > 0 ? spent / requests : 0,
    avgTokensPerRequest: requests > 0 ? tokens / requests : 0,
  };
}

export type NumberLocale = 'nb-NO' | 'en-US';

export const numberLocale = (language: string): NumberLocale => (language === 'nb' ? 'nb-NO' : 'en-US');

export const formatCount = (value: number, locale: NumberLocale) => formatInteger(finite(value), locale);

// One digit after a point, no grouping: 12.5 %.
export const formatPercent = (value: number) => `${finite(value).toFixed(1)} %`;

// Mantissa with three digits, the letter e and a signed exponent: 1.235e+2, 0.000e+0.
export const formatExponential = (value: number) => finite(value).toExponential(3);

// A stored compression ratio as the PDF prints it: a value above 1 is a percentage already.
export function formatCompressionPct(value: number): string {
  if (!Number.isFinite(value) || value <= 0) return '—';
  return `${Math.round(value > 1 ? value : value * 100)}%`;
}

// A compression fraction as the screen shows it, held below 100%.
export function formatCompressionOnScreen(fraction: number): string {
  if (!Number.isFinite(fraction) || fraction <= 0) return '—';
  return `${Math.min(99, Math.max(0, Math.round(fraction * 100)))}%`;
}

export const recallAvgPerTurn = (recallTotal: number, recallTurns: number) =>
  recallTurns > 0 ? recallTotal / recallTurns : 0;

export const roiSavedUsd = (baselineUsd: number, withCorvinaUsd: number) => Math.max(0, baselineUsd - withCorvinaUsd);
