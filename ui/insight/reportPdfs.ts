// The four PDF reports: climate, usage (total), model distribution and KESTREL savings. This module
// pulls in the PDF writer, so the views load it only when the user asks for a PDF.
import type { BillingSummary } from './dashboardService';
import { formatScaledQuantity, type EnvironmentFigures } from './greenAiFormulas';
import type { KestrelStats, ModelUsageRow } from './localReports';
import {
  drawDataTable,
  drawKeyValueTable,
  drawParagraph,
  drawSectionHeading,
  finishReportDocument,
  REPORT_CONTENT_TOP,
  REPORT_MUTED_RGB,
  REPORT_TEXT_RGB,
  startReportDocument,
  type ReportLabels,
} from './reportDocument';
import {
  climateRows,
  formatCompressionPct,
  formatCount,
  formatExponential,
  formatPercent,
  type ClimateMetric,
  type NumberLocale,
  type TotalReportSummary,
} from './reportFigures';

export type MoneyFormatter = (usd: number) => string;

// After a table the next block starts this far below it.
const BLOCK_GAP = 24;
// A climate methodology heading further down than this starts a new page.
const CLIMATE_METHODOLOGY_LIMIT = 700;
const NEW_PAGE_TOP = 48;

export interface ClimateLabels extends ReportLabels {
  summary: string;
  breakdown: string;
  methodology: string;
  methodologyText: string;
  tokensUsed: string;
  requestCount: string;
  metrics: Record<ClimateMetric, string>;
}

export async function buildClimatePdf(
  summary: BillingSummary | null,
  environment: EnvironmentFigures | null,
  periodText: string,
  userName: string,
  userEmail: string,
  labels: ClimateLabels,
): Promise<Uint8Array> {
  const frameLabels = { ...labels, periodLabel: periodText };
  const { doc } = await startReportDocument(userName, userEmail, frameLabels);
  // Climate counts are Norwegian in either interface language.
  const count = (value: number | undefined) => formatCount(value ?? 0, 'nb-NO');

  let y = drawSectionHeading(doc, labels.summary, REPORT_CONTENT_TOP);
  y = drawKeyValueTable(
    doc,
    y,
    [
      [labels.tokensUsed, count(summary?.tokensUsed)],
      [labels.requestCount, count(summary?.requestCount)],
    ],
    200,
  );

  y = drawSectionHeading(doc, labels.breakdown, y + BLOCK_GAP);
  y = drawDataTable(doc, y, {
    head: [labels.breakdown, 'Verdi', 'SI-base'],
    body: climateRows(environment).map((row) => {
      const scaled = formatScaledQuantity(row.value, row.unit);
      return [
        labels.metrics[row.metric],
        `${scaled.value} ${scaled.unit}`,
        `${formatExponential(row.value)} ${row.unit}`,
      ];
    }),
    fontSize: 10,
    cellPadding: 8,
    columns: { 0: { cellWidth: 200 }, 1: { halign: 'right' }, 2: { halign: 'right', textColor: REPORT_MUTED_RGB } },
  });

  y += BLOCK_GAP;
  if (y > CLIMATE_METHODOLOGY_LIMIT) {
    doc.addPage();
    y = NEW_PAGE_TOP;
  }
  drawSectionHeading(doc, labels.methodology, y);
  drawParagraph(doc, labels.methodologyText, y + 16, 'normal', 9, REPORT_TEXT_RGB);
  return finishReportDocument(doc, frameLabels);
}

export interface TotalLabels extends ReportLabels {
  summary: string;
  breakdown: string;
  totalRequests: string;
  totalTokens: string;
  totalSpent: string;
  totalSavings: string;
  savingsPct: string;
  avgCostPerRequest: string;
  avgTokensPerRequest: string;
  date: string;
  requestCount: string;
  tokensUsed: string;
  spent: string;
  savings: string;
}

export interface TotalDayRow {
  date: string;
  requests: number;
  tokens: number;
  spentUsd: number;
  savingsUsd: number;
}

export async function buildTotalPdf(
  userName: string,
  userEmail: string,
  labels: TotalLabels,
  summary: TotalReportSummary,
  days: TotalDayRow[],
  money: MoneyFormatter,
  locale: NumberLocale,
): Promise<Uint8Array> {
  const { doc } = await startReportDocument(userName, userEmail, labels);
  let y = drawSectionHeading(doc, labels.summary, REPORT_CONTENT_TOP);
  y = drawKeyValueTable(
    doc,
    y,
    [
      [labels.totalRequests, formatCount(summary.totalRequests, locale)],
      [labels.totalTokens, formatCount(summary.totalTokens, locale)],
      [labels.totalSpent, money(summary.totalSpentUsd)],
      [labels.totalSavings, money(summary.totalSavingsUsd)],
      [labels.savingsPct, formatPercent(summary.savingsPct)],
      [labels.avgCostPerRequest, money(summary.avgCostPerRequest)],
      [labels.avgTokensPerRequest, String(Math.round(summary.avgTokensPerRequest))],
    ],
    280,
  );

  y += BLOCK_GAP;
  if (days.length === 0) {
    drawParagraph(doc, `${labels.breakdown} — —`, y, 'italic', 10, REPORT_MUTED_RGB);
  } else {
    y = drawSectionHeading(doc, labels.breakdown, y);
    drawDataTable(doc, y, {
      head: [labels.date, labels.requestCount, labels.tokensUsed, labels.spent, labels.savings],
      body: days.map((day) => [
        day.date,
        formatCount(day.requests, locale),
        formatCount(day.tokens, locale),
        money(day.spentUsd),
        money(day.savingsUsd),
      ]),
      fontSize: 9,
      cellPadding: 6,
      columns: {
        0: { cellWidth: 130 },
        1: { halign: 'right' },
        2: { halign: 'right' },
        3: { halign: 'right' },
        4: { halign: 'right' },
      },
    });
  }
  return finishReportDocument(doc, labels);
}

export interface ModelsLabels extends ReportLabels {
  intro: string;
  modelHeader: string;
  providerHeader: string;
  requestCountHeader: string;
  tokensHeader: string;
  costHeader: string;
  savingsHeader: string;
  sharePctHeader: string;
}

export async function buildModelsPdf(
  userName: string,
  userEmail: string,
  labels: ModelsLabels,
  rows: ModelUsageRow[],
  money: MoneyFormatter,
  locale: NumberLocale,
): Promise<Uint8Array> {
  const { doc } = await startReportDocument(userName, userEmail, labels);
  const introLines = drawParagraph(doc, labels.intro, REPORT_CONTENT_TOP, 'normal', 9, REPORT_MUTED_RGB);
  let y = REPORT_CONTENT_TOP + introLines * 12 + 18;
  y = drawSectionHeading(doc, labels.modelHeader, y);
  drawDataTable(doc, y, {
    head: [
      labels.modelHeader,
      labels.providerHeader,
      labels.requestCountHeader,
      labels.tokensHeader,
      labels.costHeader,
      labels.savingsHeader,
      labels.sharePctHeader,
    ],
    body: rows.map((row) => [
      row.model,
      row.provider,
      formatCount(row.requestCount, locale),
      formatCount(row.tokensUsed, locale),
      money(row.spentUsd),
      money(row.savingsUsd),
      formatPercent(row.sharePct),
    ]),
    fontSize: 9,
    cellPadding: 6,
    columns: {
      0: { cellWidth: 130 },
      1: { cellWidth: 80 },
      2: { halign: 'right' },
      3: { halign: 'right' },
      4: { halign: 'right' },
      5: { halign: 'right' },
      6: { halign: 'right' },
    },
  });
  return finishReportDocument(doc, labels);
}

export interface KestrelLabels extends ReportLabels {
  compressionTitle: string;
  compressionAvg: string;
  compressionBest: string;
  tokensSavedTotal: string;
  tokensSavedYou: string;
  tokensSavedTamrik: string;
  recallTitle: string;
  recallTotal: string;
  recallAvgPerTurn: string;
  recallTopKeywords: string;
  roiTitle: string;
  roiBaseline: string;
  roiWithCorvina: string;
  roiSaved: string;
}

export interface KestrelPdfFigures extends KestrelStats {
  recallAvgPerTurn: number;
  roiSavedUsd: number;
}

export async function buildKestrelPdf(
  userName: string,
  userEmail: string,
  labels: KestrelLabels,
  stats: KestrelPdfFigures,
  money: MoneyFormatter,
  locale: NumberLocale,
): Promise<Uint8Array> {
  const { doc } = await startReportDocument(userName, userEmail, labels);
  let y = drawSectionHeading(doc, labels.compressionTitle, REPORT_CONTENT_TOP);
  y = drawKeyValueTable(
    doc,
    y,
    [
      [labels.compressionAvg, formatCompressionPct(stats.compressionAvg)],
      [labels.compressionBest, formatCompressionPct(stats.compressionBest)],
      [labels.tokensSavedTotal, formatCount(stats.tokensSavedTotal, locale)],
      [labels.tokensSavedYou, formatCount(stats.tokensSavedYou, locale)],
      [labels.tokensSavedTamrik, formatCount(stats.tokensSavedTamrik, locale)],
    ],
    280,
  );

  y = drawSectionHeading(doc, labels.recallTitle, y + BLOCK_GAP);
  y = drawKeyValueTable(
    doc,
    y,
    [
      [labels.recallTotal, formatCount(stats.recallTotal, locale)],
      [labels.recallAvgPerTurn, stats.recallAvgPerTurn.toFixed(2)],
    ],
    280,
  );

  y += 18;
  if (stats.topKeywords.length > 0) {
    y = drawDataTable(doc, y, {
      head: [labels.recallTopKeywords, '#'],
      body: stats.topKeywords.map(([keyword, count]) => [keyword, String(count)]),
      fontSize: 9,
      cellPadding: 5,
      columns: { 0: { cellWidth: 360 }, 1: { halign: 'right' } },
    });
    y += BLOCK_GAP;
  }

  y = drawSectionHeading(doc, labels.roiTitle, y);
  drawKeyValueTable(
    doc,
    y,
    [
      [labels.roiBaseline, money(stats.roiBaselineUsd)],
      [labels.roiWithCorvina, money(stats.roiWithCorvinaUsd)],
      [labels.roiSaved, money(stats.roiSavedUsd)],
    ],
    280,
  );
  return finishReportDocument(doc, labels);
}
