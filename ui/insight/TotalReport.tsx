// The usage report (route /reports/total): requests, tokens, money spent and saved of a chosen period
// and the last 30 days day by day, with its PDF.
import { useState } from 'react';
import { useCurrencyFormatter } from '../foundation/currency';
import { useTranslation } from '../foundation/i18n';
import { useSettingsStore } from '../foundation/settingsStore';
import {
  formatCount,
  formatPercent,
  numberLocale,
  summaryForPeriod,
  totalReportSummary,
  type ReportPeriod,
  type TotalReportSummary,
} from './reportFigures';
import { totalLabels, totalPeriodKey } from './reportLabels';
import {
  CentredSpinner,
  DegradedNotice,
  ExportMessages,
  FigureTile,
  muted,
  PdfButton,
  PeriodSelect,
  ReportHeading,
  reportTable,
  usePdfExport,
} from './ReportParts';
import { DataTable } from '../foundation/view/DataTable';
import { ScreenFrame, ScreenTitle } from '../foundation/view/ScreenFrame';
import { useReportSnapshot } from './useReportSnapshot';

type Tile = { field: keyof TotalReportSummary; kind: 'count' | 'percent' | 'money' };

const TILES: Tile[] = [
  { field: 'totalRequests', kind: 'count' },
  { field: 'totalTokens', kind: 'count' },
  { field: 'savingsPct', kind: 'percent' },
  { field: 'totalSpentUsd', kind: 'money' },
  { field: 'totalSavingsUsd', kind: 'money' },
  { field: 'avgCostPerRequest', kind: 'money' },
];

const TILE_LABEL: Partial<Record<keyof TotalReportSummary, string>> = {
  totalRequests: 'reports.total.totalRequests',
  totalTokens: 'reports.total.totalTokens',
  savingsPct: 'reports.total.savingsPct',
  totalSpentUsd: 'reports.total.totalSpent',
  totalSavingsUsd: 'reports.total.totalSavings',
  avgCostPerRequest: 'reports.total.avgCostPerRequest',
};

export function TotalReport() {
  const { t, language } = useTranslation();
  const { formatCostPrecise } = useCurrencyFormatter();
  const userName = useSettingsStore((s) => s.userName);
  const userEmail = useSettingsStore((s) => s.userEmail);
  const { snapshot, loading, loadError } = useReportSnapshot();
  const [period, setPeriod] = useState<ReportPeriod>('month');
  const pdf = usePdfExport();

  if (loading && !snapshot) return <CentredSpinner />;

  const locale = numberLocale(language);
  const degraded = snapshot?.degraded ?? false;
  const summary = totalReportSummary(summaryForPeriod(snapshot?.billing, period));
  const days = snapshot?.billing.daily30 ?? [];
  const shown = (tile: Tile) => {
    if (degraded) return '—';
    const value = summary[tile.field];
    if (tile.kind === 'count') return formatCount(value, locale);
    return tile.kind === 'percent' ? formatPercent(value) : formatCostPrecise(value);
  };

  const exportPdf = () => {
    if (!snapshot) return;
    void pdf.run(async () => {
      if (snapshot.degraded) throw new Error(t('reports.klima.exportRefused'));
      const { buildTotalPdf } = await import('./reportPdfs');
      const bytes = await buildTotalPdf(
        userName,
        userEmail,
        totalLabels(t, period),
        summary,
        days.map((day) => ({
          date: day.date,
          requests: day.requestCount,
          tokens: day.tokensUsed,
          spentUsd: day.customerChargeUsd,
          savingsUsd: day.customerSavingsUsd,
        })),
        formatCostPrecise,
        locale,
      );
      return {
        prefix: 'totalrapport-',
        kind: 'pdf',
        content: bytes,
        audit: { action: 'export.pdf.total', details: `period=${period}` },
      };
    });
  };

  return (
    <ScreenFrame width="max-w-5xl" testId="total-report">
      <ScreenTitle as="div" title={t('reports.total.viewTitle')} intro={t('reports.total.description')} />
      <div className="flex flex-wrap items-center gap-3">
        <PeriodSelect
          label={t('reports.total.period')}
          value={period}
          optionKeys={totalPeriodKey}
          onChange={setPeriod}
        />
        <div className="ml-auto">
          <PdfButton busy={pdf.busy} disabled={!snapshot} onClick={exportPdf} />
        </div>
      </div>
      <ExportMessages error={pdf.error || loadError} savedPath={pdf.savedPath} />
      {degraded && <DegradedNotice text={t('reports.klima.figuresUnavailable')} />}

      <ReportHeading>{t('reports.total.summary')}</ReportHeading>
      <div className="grid grid-cols-2 gap-3 lg:grid-cols-3" data-testid="total-tiles">
        {TILES.map((tile) => (
          <FigureTile key={tile.field} value={shown(tile)} label={t(TILE_LABEL[tile.field] ?? '')} />
        ))}
      </div>

      <ReportHeading>{t('reports.total.breakdown')}</ReportHeading>
      {degraded ? null : days.length === 0 ? (
        <p className={`p-6 text-center text-sm ${muted}`}>{t('reports.total.empty')}</p>
      ) : (
        <DataTable
          {...reportTable}
          testId="total-days"
          columns={[
            { header: t('reports.total.date'), className: 'px-3 py-2 text-left font-normal' },
            { header: t('reports.total.spent'), className: 'px-3 py-2 text-right font-normal' },
          ]}
          rows={days}
          rowKey={(day) => day.date}
          cells={(day) => (
            <>
              <td className="px-3 py-1.5 font-mono text-xs">{day.date}</td>
              <td className="px-3 py-1.5 text-right font-mono">{formatCostPrecise(day.customerChargeUsd)}</td>
            </>
          )}
        />
      )}
    </ScreenFrame>
  );
}
