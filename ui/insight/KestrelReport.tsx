// The KESTREL savings report (route /reports/kestrel): how the proxy's compression and memory recall
// worked for the user, from the chat history on this machine, with its PDF.
import { useCurrencyFormatter } from '../foundation/currency';
import { useTranslation } from '../foundation/i18n';
import { useSettingsStore } from '../foundation/settingsStore';
import { emptyKestrelStats, loadKestrelStats, type KestrelStats } from './localReports';
import { formatCompressionOnScreen, formatCount, numberLocale, recallAvgPerTurn, roiSavedUsd } from './reportFigures';
import { kestrelLabels } from './reportLabels';
import {
  CentredSpinner,
  ExportMessages,
  FigureTile,
  muted,
  PdfButton,
  ReportHeading,
  reportTable,
  usePdfExport,
} from './ReportParts';
import { DataTable } from '../foundation/view/DataTable';
import { ScreenFrame, ScreenTitle } from '../foundation/view/ScreenFrame';
import { useLoad } from '../foundation/view/useLoad';

const tiles = 'grid grid-cols-2 gap-3 lg:grid-cols-3';

export function KestrelReport() {
  const { t, language } = useTranslation();
  const { formatCostPrecise } = useCurrencyFormatter();
  const userName = useSettingsStore((s) => s.userName);
  const userEmail = useSettingsStore((s) => s.userEmail);
  // Loaded once when the view opens; a load that ends after the view has gone is dropped.
  const { data: stats, loading, error: loadError } = useLoad<KestrelStats>(loadKestrelStats, emptyKestrelStats());
  const pdf = usePdfExport();
  const locale = numberLocale(language);

  if (loading) return <CentredSpinner />;
  if (loadError) {
    return (
      <div className="mx-auto max-w-5xl p-6">
        <ExportMessages error={loadError} savedPath="" />
      </div>
    );
  }

  const avgPerTurn = recallAvgPerTurn(stats.recallTotal, stats.recallTurns);
  const saved = roiSavedUsd(stats.roiBaselineUsd, stats.roiWithCorvinaUsd);
  const count = (value: number) => formatCount(value, locale);

  const exportPdf = () =>
    void pdf.run(async () => {
      const { buildKestrelPdf } = await import('./reportPdfs');
      const bytes = await buildKestrelPdf(
        userName,
        userEmail,
        kestrelLabels(t),
        { ...stats, recallAvgPerTurn: avgPerTurn, roiSavedUsd: saved },
        formatCostPrecise,
        locale,
      );
      return {
        prefix: 'kestrel-besparelser-',
        kind: 'pdf',
        content: bytes,
        audit: { action: 'export.pdf.kestrel', details: null },
      };
    });

  return (
    <ScreenFrame width="max-w-5xl" testId="kestrel-report">
      <div className="flex flex-wrap items-start gap-4">
        <ScreenTitle
          as="div"
          className="min-w-0 flex-1"
          title={t('reports.kestrel.viewTitle')}
          intro={t('reports.kestrel.description')}
        />
        <PdfButton busy={pdf.busy} disabled={stats.tokensSavedTotal === 0} onClick={exportPdf} />
      </div>
      <ExportMessages error={pdf.error} savedPath={pdf.savedPath} />
      {stats.tokensSavedTotal === 0 ? (
        <p className={`p-6 text-center text-sm ${muted}`}>{t('reports.kestrel.empty')}</p>
      ) : (
        <>
          <ReportHeading>{t('reports.kestrel.compressionTitle')}</ReportHeading>
          <div className={tiles}>
            <FigureTile
              value={formatCompressionOnScreen(stats.compressionAvg)}
              label={t('reports.kestrel.compressionAvg')}
            />
            <FigureTile
              value={formatCompressionOnScreen(stats.compressionBest)}
              label={t('reports.kestrel.compressionBest')}
            />
            <FigureTile value={count(stats.tokensSavedTotal)} label={t('reports.kestrel.tokensSavedTotal')} />
            <FigureTile value={count(stats.tokensSavedYou)} label={t('reports.kestrel.tokensSavedYou')} />
            <FigureTile value={count(stats.tokensSavedTamrik)} label={t('reports.kestrel.tokensSavedTamrik')} />
          </div>

          <ReportHeading>{t('reports.kestrel.recallTitle')}</ReportHeading>
          <div className={tiles}>
            <FigureTile value={count(stats.recallTotal)} label={t('reports.kestrel.recallTotal')} />
            <FigureTile value={avgPerTurn.toFixed(2)} label={t('reports.kestrel.recallAvgPerTurn')} />
          </div>
          {stats.topKeywords.length > 0 && (
            <DataTable
              {...reportTable}
              testId="kestrel-keywords"
              columns={[
                { header: t('reports.kestrel.recallTopKeywords'), className: 'px-3 py-2 text-left font-normal' },
                { header: '#', className: 'px-3 py-2 text-right font-normal' },
              ]}
              rows={stats.topKeywords}
              rowKey={([keyword]) => keyword}
              cells={([keyword, times]) => (
                <>
                  <td className="px-3 py-1.5 font-mono text-xs break-all">{keyword}</td>
                  <td className="px-3 py-1.5 text-right">{times}</td>
                </>
              )}
            />
          )}

          <ReportHeading>{t('reports.kestrel.roiTitle')}</ReportHeading>
          <div className={tiles}>
            <FigureTile value={formatCostPrecise(stats.roiBaselineUsd)} label={t('reports.kestrel.roiBaseline')} />
            <FigureTile
              value={formatCostPrecise(stats.roiWithCorvinaUsd)}
              label={t('reports.kestrel.roiWithCorvina')}
            />
            <FigureTile
              testId="kestrel-saved"
              tone="success"
              value={formatCostPrecise(saved)}
              label={t('reports.kestrel.roiSaved')}
            />
          </div>
        </>
      )}
    </ScreenFrame>
  );
}
