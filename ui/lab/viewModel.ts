// What the lab view shows, worked out apart from React so each rule can be checked on its own.
import type { Model } from '../models';
import type { LabRunResult } from './runner';
import type { LabTestChartPoint, LabTestMetric } from './types';

// Prices are always USD per 1,000 tokens, with more decimals the smaller they are.
export function formatPricePer1k(price: number | null | undefined): string {
  if (!price) return '—';
  if (price >= 0.01) return `$${price.toFixed(4)}`;
  if (price >= 0.001) return `$${price.toFixed(5)}`;
  return `$${price.toFixed(6)}`;
}

const column = (text: string, width: number) => text.slice(0, width).padEnd(width);

function optionRow(provider: string, model: string, input: string, output: string): string {
  return [column(provider, 11), column(model, 30), input.padStart(9), output.padStart(9)].join('  ');
}

export const MODEL_OPTION_HEADER = optionRow('PROVIDER', 'MODEL', 'INPUT/1K', 'OUTPUT/1K');

export function formatModelOption(model: Model): string {
  return optionRow(
    model.provider ?? '',
    model.name || model.id,
    formatPricePer1k(model.inputPricePer1k),
    formatPricePer1k(model.outputPricePer1k),
  );
}

// The models a built-in test may be run with: in own-key mode only those of a provider with an
// active key; sorted by provider, then name.
export function overrideModels(
  models: readonly Model[],
  apiMode: string,
  providerKeys: readonly { provider: string; active: boolean }[],
  locale: string,
): Model[] {
  const activeProviders = new Set(providerKeys.filter((key) => key.active).map((key) => key.provider));
  const usable = models.filter(
    (model) => model.available && (apiMode !== 'own-key' || activeProviders.has(model.providerKey)),
  );
  const collator = new Intl.Collator(locale);
  return [...usable].sort(
    (a, b) => collator.compare(a.provider ?? '', b.provider ?? '') || collator.compare(a.name || a.id, b.name || b.id),
  );
}

const NAMED_SERIES_COLOURS: Record<string, string> = { original: '#f85149', compressed: '#3fb950', recall: '#00b4d8' };
const SERIES_PALETTE = ['#00b4d8', '#3fb950', '#d29922', '#f85149'];

export interface ChartData {
  rows: Record<string, number>[];
  series: { name: string; colour: string }[];
}

// One row per distinct x in ascending order; a series without a point at some x leaves a gap there.
export function chartDataOf(points: readonly LabTestChartPoint[]): ChartData {
  const byX = new Map<number, Record<string, number>>();
  const names: string[] = [];
  for (const point of points) {
    if (!names.includes(point.series)) names.push(point.series);
    const row = byX.get(point.x) ?? { x: point.x };
    row[point.series] = point.y;
    byX.set(point.x, row);
  }
  const rows = [...byX.entries()].sort(([a], [b]) => a - b).map(([, row]) => row);
  const series = names.map((name, index) => ({
    name,
    colour: Object.prototype.hasOwnProperty.call(NAMED_SERIES_COLOURS, name)
      ? NAMED_SERIES_COLOURS[name]
      : SERIES_PALETTE[index % SERIES_PALETTE.length],
  }));
  return { rows, series };
}

export function formatMetricValue(metric: LabTestMetric, locale: string): string {
  const value = Number.isInteger(metric.value) ? metric.value.toLocaleString(locale) : metric.value.toFixed(6);
  return metric.unit ? `${value} ${metric.unit}` : value;
}

export function verdictText(result: LabRunResult | null, language: string): string {
  if (!result) return '';
  return (language === 'nb' && result.verdictNb) || result.verdict || '';
}

// The JSON export of a run, keys in a fixed order; the Norwegian verdict is not exported.
export function buildExportRecord(test: { id: string; name: string }, result: LabRunResult, now: Date): string {
  const record: Record<string, unknown> = {
    testId: test.id,
    testName: test.name,
    runAt: now.toISOString(),
    ok: result.ok,
  };
  if (result.verdict !== undefined) record.verdict = result.verdict;
  record.durationMs = result.durationMs;
  record.metrics = (result.metrics ?? []).map((m) =>
    m.unit === undefined ? { name: m.name, value: m.value } : { name: m.name, value: m.value, unit: m.unit },
  );
  record.chart = (result.chart ?? []).map((p) => ({ series: p.series, x: p.x, y: p.y }));
  record.output = result.output;
  return JSON.stringify(record, null, 2);
}

export const exportFileName = (testId: string, now: Date) => `lab-${testId}-${now.getTime()}.json`;
