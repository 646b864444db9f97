// The model distribution report (route /reports/models): per model that answered the user, from the
// chat history on this machine, with its PDF.
import { useCurrencyFormatter } from '../foundation/currency';
import { useTranslation } from '../foundation/i18n';
import { useSettingsStore } from '../foundation/settingsStore';
import { loadModelUsage, type ModelUsageRow } from './localReports';
import { formatCount, formatPercent, numberLocale } from './reportFigures';
import { modelsLabels } from './reportLabels';
import { CentredSpinner, ExportMessages, muted, PdfButton, reportTable, usePdfExport } from './ReportParts';
import { DataTable } from '../foundation/view/DataTable';
import { ScreenFrame, ScreenTitle } from '../foundation/view/ScreenFrame';
import { useLoad } from '../foundation/view/useLoad';

const HEADERS = [
  ['modelHeader', 'text-left'],
  ['providerHeader', 'text-left'],
  ['requestCountHeader', 'text-right'],
  ['tokensHeader', 'text-right'],
  ['costHeader', 'text-right'],
  ['savingsHeader', 'text-right'],
  ['sharePctHeader', 'text-right'],
] as const;

export function ModelsReport() {
  const { t, language } = useTranslation();
  const { formatCostPrecise } = useCurrencyFormatter();
  const userName = useSettingsStore((s) => s.userName);
  const userEmail = useSettingsStore((s) => s.userEmail);
  // Loaded once when the view opens; a load that ends after the view has gone is dropped.
  const {
    data: rows,
    loading,
    error: loadError,
    empty,
  } = useLoad<ModelUsageRow[]>(loadModelUsage, [], (read) => read.length === 0);
  const pdf = usePdfExport();
  const locale = numberLocale(language);

  const exportPdf = () =>
    void pdf.run(async () => {
      const { buildModelsPdf } = await import('./reportPdfs');
      const bytes = await buildModelsPdf(userName, userEmail, modelsLabels(t), rows, formatCostPrecise, locale);
      return {
        prefix: 'modellfordeling-',
        kind: 'pdf',
        content: bytes,
        audit: { action: 'export.pdf.models', details: `rows=${rows.length}` },
      };
    });

  return (
    <ScreenFrame width="max-w-6xl" testId="models-report">
      <div className="flex flex-wrap items-start gap-4">
        <ScreenTitle
          as="div"
          className="min-w-0 flex-1"
          title={t('reports.models.viewTitle')}
          intro={t('reports.models.intro')}
          introClassName={`max-w-3xl text-sm ${muted}`}
        />
        <PdfButton busy={pdf.busy} disabled={loading || rows.length === 0} onClick={exportPdf} />
      </div>
      <ExportMessages error={pdf.error || loadError} savedPath={pdf.savedPath} />
      {loading ? (
        <CentredSpinner />
      ) : empty ? (
        <p className={`p-6 text-center text-sm ${muted}`}>{t('reports.models.empty')}</p>
      ) : (
        <div className="overflow-x-auto">
          <DataTable
            {...reportTable}
            testId="models-table"
            columns={HEADERS.map(([key, align]) => ({
              header: t(`reports.models.${key}`),
              className: `px-3 py-2 font-normal whitespace-nowrap ${align}`,
            }))}
            rows={rows}
            rowKey={(row) => row.model}
            cells={(row) => (
              <>
                <td className="px-3 py-1.5 font-mono text-xs break-all">{row.model}</td>
                <td className="px-3 py-1.5">{row.provider}</td>
                <td className="px-3 py-1.5 text-right">{formatCount(row.requestCount, locale)}</td>
                <td className="px-3 py-1.5 text-right font-mono">{formatCount(row.tokensUsed, locale)}</td>
                <td className="px-3 py-1.5 text-right font-mono whitespace-nowrap">
                  {formatCostPrecise(row.spentUsd)}
                </td>
                <td className="px-3 py-1.5 text-right font-mono whitespace-nowrap text-corvina-success">
                  {formatCostPrecise(row.savingsUsd)}
                </td>
                <td className="px-3 py-1.5 text-right font-mono whitespace-nowrap">{formatPercent(row.sharePct)}</td>
              </>
            )}
          />
        </div>
      )}
    </ScreenFrame>
  );
}
