// The climate report (route /reports/klima): tokens and requests of a chosen period and the
// environmental footprint of the last 365 days, for a CSRD / ESRS E1 climate disclosure, with its PDF.
import { useState } from 'react';
import { useTranslation } from '../foundation/i18n';
import { useSettingsStore } from '../foundation/settingsStore';
import { formatScaledQuantity } from './greenAiFormulas';
import { climateRows, formatCount, summaryForPeriod, type ReportPeriod } from './reportFigures';
import { climateLabels, climatePeriodKey } from './reportLabels';
import {
  bordered,
  CentredSpinner,
  DegradedNotice,
  ExportMessages,
  FigureTile,
  muted,
  PdfButton,
  PeriodSelect,
  ReportHeading,
  usePdfExport,
} from './ReportParts';
import { useReportSnapshot } from './useReportSnapshot';
import { ScreenFrame, ScreenTitle } from '../foundation/view/ScreenFrame';

export function ClimateReport() {
  const { t } = useTranslation();
  const userName = useSettingsStore((s) => s.userName);
  const userEmail = useSettingsStore((s) => s.userEmail);
  const { snapshot, loading, loadError } = useReportSnapshot();
  const [period, setPeriod] = useState<ReportPeriod>('month');
  const pdf = usePdfExport();

  if (loading && !snapshot) return <CentredSpinner />;

  const degraded = snapshot?.degraded ?? false;
  const summary = summaryForPeriod(snapshot?.billing, period);
  const rows = climateRows(snapshot?.environment);
  // Climate counts are Norwegian in either interface language.
  const count = (value: number | undefined) => (degraded ? '—' : formatCount(value ?? 0, 'nb-NO'));

  const exportPdf = () => {
    if (!snapshot) return;
    void pdf.run(async () => {
      if (snapshot.degraded) throw new Error(t('reports.klima.exportRefused'));
      const { buildClimatePdf } = await import('./reportPdfs');
      const labels = climateLabels(t, period);
      const bytes = await buildClimatePdf(
        summaryForPeriod(snapshot.billing, period),
        snapshot.environment,
        labels.periodLabel,
        userName,
        userEmail,
        labels,
      );
      return {
        prefix: 'klimarapport-',
        kind: 'pdf',
        content: bytes,
        audit: { action: 'export.pdf.klima', details: `period=${period}` },
      };
    });
  };

  return (
    <ScreenFrame width="max-w-4xl" testId="climate-report">
      <ScreenTitle as="div" uppercase title={t('reports.klima.viewTitle')} intro={t('reports.klima.description')} />
      <div className="flex flex-wrap items-center gap-3">
        <PeriodSelect
          label={t('reports.klima.period')}
          value={period}
          optionKeys={climatePeriodKey}
          onChange={setPeriod}
        />
        <div className="ml-auto">
          <PdfButton busy={pdf.busy} disabled={!snapshot} onClick={exportPdf} />
        </div>
      </div>
      <ExportMessages error={pdf.error || loadError} savedPath={pdf.savedPath} />
      {degraded && <DegradedNotice text={t('reports.klima.figuresUnavailable')} />}

      <ReportHeading>{t('reports.klima.summary')}</ReportHeading>
      <div className="grid grid-cols-2 gap-3">
        <FigureTile testId="climate-tokens" value={count(summary?.tokensUsed)} label={t('reports.klima.tokensUsed')} />
        <FigureTile
          testId="climate-requests"
          value={count(summary?.requestCount)}
          label={t('reports.klima.requestCount')}
        />
      </div>

      <ReportHeading>{t('reports.klima.breakdown')}</ReportHeading>
      <table className={`w-full overflow-hidden rounded-lg border text-sm ${bordered}`} data-testid="climate-metrics">
        <tbody>
          {rows.map((row) => {
            const scaled = formatScaledQuantity(row.value, row.unit);
            return (
              <tr key={row.metric} className={`border-b last:border-b-0 ${bordered}`}>
                <td className="px-3 py-2">{t(`reports.klima.${row.metric}`)}</td>
                <td className="px-3 py-2 text-right font-mono whitespace-nowrap">
                  {degraded ? (
                    '—'
                  ) : (
                    <>
                      <span className="font-bold">{scaled.value}</span> <span className={muted}>{scaled.unit}</span>
                    </>
                  )}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>

      <ReportHeading>{t('reports.klima.methodology')}</ReportHeading>
      <p className={`text-xs leading-relaxed ${muted}`}>{t('reports.klima.methodologyText')}</p>
    </ScreenFrame>
  );
}
