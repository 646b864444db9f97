// The KESTREL savings report (route /reports/kestrel): how the proxy's compression and memory recall
// worked for the user, from the chat history on this machine, with its PDF.
import { useEffect, useState } from 'react';
import { useCurrencyFormatter } from '../foundation/currency';
import { useTranslation } from '../foundation/i18n';
import { useSettingsStore } from '../foundation/settingsStore';
import { emptyKestrelStats, loadKestrelStats, type KestrelStats } from './localReports';
import { formatCompressionOnScreen, formatCount, numberLocale, recallAvgPerTurn, roiSavedUsd } from './reportFigures';
import { kestrelLabels } from './reportLabels';
import {
  bordered,
  CentredSpinner,
  ExportMessages,
  FigureTile,
  muted,
  PdfButton,
  ReportHeading,
  usePdfExport,
} from './ReportParts';
import { errorText } from '../foundation/errorText';

const tiles = 'grid grid-cols-2 gap-3 lg:grid-cols-3';

export function KestrelReport() {
  const { t, language } = useTranslation();
  const { formatCostPrecise } = useCurrencyFormatter();
  const userName = useSettingsStore((s) => s.userName);
  const userEmail = useSettingsStore((s) => s.userEmail);
  const [stats, setStats] = useState<KestrelStats>(emptyKestrelStats);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState('');
  const pdf = usePdfExport();
  const locale = numberLocale(language);

  // Loaded once when the view opens; a load that ends after the view has gone is dropped.
  useEffect(() => {
    let open = true;
    loadKestrelStats()
      .then(
        (read) => open && setStats(read),
        (failure: unknown) => open && setLoadError(errorText(failure)),
      )
      .finally(() => open && setLoading(false));
    return () => {
      open = false;
    };
  }, []);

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
    <div className="mx-auto flex max-w-5xl flex-col gap-4 p-6" data-testid="kestrel-report">
      <div className="flex flex-wrap items-start gap-4">
        <div className="min-w-0 flex-1">
          <h1 className="text-2xl font-bold">{t('reports.kestrel.viewTitle')}</h1>
          <p className={`text-sm ${muted}`}>{t('reports.kestrel.description')}</p>
        </div>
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
            <table className={`w-full rounded-lg border text-sm ${bordered}`} data-testid="kestrel-keywords">
              <thead className={muted}>
                <tr className={`border-b ${bordered}`}>
                  <th className="px-3 py-2 text-left font-normal">{t('reports.kestrel.recallTopKeywords')}</th>
                  <th className="px-3 py-2 text-right font-normal">#</th>
                </tr>
              </thead>
              <tbody>
                {stats.topKeywords.map(([keyword, times]) => (
                  <tr key={keyword} className={`border-b last:border-b-0 ${bordered}`}>
                    <td className="px-3 py-1.5 font-mono text-xs break-all">{keyword}</td>
                    <td className="px-3 py-1.5 text-right">{times}</td>
                  </tr>
                ))}
              </tbody>
            </table>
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
    </div>
  );
}
