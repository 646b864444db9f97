// The model distribution report (route /reports/models): per model that answered the user, from the
// chat history on this machine, with its PDF.
import { useEffect, useState } from 'react';
import { useCurrencyFormatter } from '../foundation/currency';
import { useTranslation } from '../foundation/i18n';
import { useSettingsStore } from '../foundation/settingsStore';
import { loadModelUsage, type ModelUsageRow } from './localReports';
import { formatCount, formatPercent, numberLocale } from './reportFigures';
import { modelsLabels } from './reportLabels';
import { bordered, CentredSpinner, ExportMessages, muted, PdfButton, usePdfExport } from './ReportParts';
import { errorText } from '../foundation/errorText';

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
  const [rows, setRows] = useState<ModelUsageRow[]>([]);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState('');
  const pdf = usePdfExport();
  const locale = numberLocale(language);

  // Loaded once when the view opens; a load that ends after the view has gone is dropped.
  useEffect(() => {
    let open = true;
    loadModelUsage()
      .then(
        (read) => open && setRows(read),
        (failure: unknown) => open && setLoadError(errorText(failure)),
      )
      .finally(() => open && setLoading(false));
    return () => {
      open = false;
    };
  }, []);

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
    <div className="mx-auto flex max-w-6xl flex-col gap-4 p-6" data-testid="models-report">
      <div className="flex flex-wrap items-start gap-4">
        <div className="min-w-0 flex-1">
          <h1 className="text-2xl font-bold">{t('reports.models.viewTitle')}</h1>
          <p className={`max-w-3xl text-sm ${muted}`}>{t('reports.models.intro')}</p>
        </div>
        <PdfButton busy={pdf.busy} disabled={loading || rows.length === 0} onClick={exportPdf} />
      </div>
      <ExportMessages error={pdf.error || loadError} savedPath={pdf.savedPath} />
      {loading ? (
        <CentredSpinner />
      ) : rows.length === 0 ? (
        <p className={`p-6 text-center text-sm ${muted}`}>{t('reports.models.empty')}</p>
      ) : (
        <div className="overflow-x-auto">
          <table className={`w-full rounded-lg border text-sm ${bordered}`} data-testid="models-table">
            <thead className={muted}>
              <tr className={`border-b ${bordered}`}>
                {HEADERS.map(([key, align]) => (
                  <th key={key} className={`px-3 py-2 font-normal whitespace-nowrap ${align}`}>
                    {t(`reports.models.${key}`)}
                  </th>
                ))}
              </tr>
            </thead>
            <tbody>
              {rows.map((row) => (
                <tr key={row.model} className={`border-b last:border-b-0 ${bordered}`}>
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
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </div>
  );
}
