// The ESRS E1 compliance export (route /reports/compliance): a preview of the seven facts and their
// export as XBRL or CSV. Figures that could not be fetched are never exported.
import { Download, FileSpreadsheet, LoaderCircle } from 'lucide-react';
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from '../foundation/i18n';
import { useSettingsStore } from '../foundation/settingsStore';
import type { DashboardSnapshot } from './dashboardService';
import {
  buildEsrsCsv,
  buildEsrsXbrl,
  esrsPeriodRange,
  last365Days,
  type EsrsExportInput,
  type EsrsPeriod,
} from './esrsExport';
import { exportFile } from './exportFile';
import { useReportSnapshot } from './useReportSnapshot';
import { errorText } from '../foundation/errorText';
import { Spinner } from '../foundation/view/Spinner';
import { DataTable } from '../foundation/view/DataTable';
import { ScreenFrame } from '../foundation/view/ScreenFrame';

export function esrsInput(
  snapshot: DashboardSnapshot,
  period: EsrsPeriod,
  userName: string,
  userEmail: string,
  now = new Date(),
): EsrsExportInput {
  const range = esrsPeriodRange(period, now);
  const span = last365Days(now);
  const counts = period === 'month' ? snapshot.billing.month : snapshot.billing.total;
  return {
    userName,
    userEmail,
    organisation: snapshot.plan?.companyName || userName || userEmail || '',
    periodStart: range.start,
    periodEnd: range.end,
    environmentStart: span.start,
    environmentEnd: span.end,
    totals: { ...snapshot.environment, tokensUsed: counts.tokensUsed, requestCount: counts.requestCount },
  };
}

const muted = 'text-corvina-light-muted dark:text-corvina-dark-muted';

export function ComplianceReport() {
  const { t } = useTranslation();
  const userName = useSettingsStore((s) => s.userName);
  const userEmail = useSettingsStore((s) => s.userEmail);
  const { snapshot, loading, loadError } = useReportSnapshot();
  const [period, setPeriod] = useState<EsrsPeriod>('year');
  const [busy, setBusy] = useState(false);
  const [savedPath, setSavedPath] = useState('');
  const [error, setError] = useState('');
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const input = useMemo(
    () => (snapshot ? esrsInput(snapshot, period, userName, userEmail) : null),
    [snapshot, period, userName, userEmail],
  );
  const built = useMemo(() => (input ? buildEsrsXbrl(input) : null), [input]);

  const run = async (kind: 'xbrl' | 'csv') => {
    if (!input || !built || busy) return;
    setSavedPath('');
    setError('');
    if (snapshot?.degraded) {
      setError(t('reports.compliance.degradedRefused'));
      return;
    }
    setBusy(true);
    try {
      const path = await exportFile({
        prefix: 'compliance-esrs-e1-',
        kind,
        content: kind === 'xbrl' ? built.xml : buildEsrsCsv(input),
        audit: { action: `export.${kind}.compliance`, details: `period=${period}` },
      });
      if (path && mounted.current) setSavedPath(path);
    } catch (failure) {
      if (mounted.current) setError(errorText(failure));
    } finally {
      if (mounted.current) setBusy(false);
    }
  };

  if (loading) {
    return <Spinner className="flex h-full items-center justify-center" />;
  }
  if (loadError && !snapshot) {
    return (
      <p
        role="alert"
        className="m-6 rounded-md border border-corvina-danger/40 bg-corvina-danger/10 p-3 text-sm text-corvina-danger"
      >
        {loadError}
      </p>
    );
  }

  return (
    <ScreenFrame width="max-w-5xl">
      <h1 className="text-2xl font-bold">{t('reports.compliance.viewTitle')}</h1>
      <p className={`max-w-3xl text-sm ${muted}`}>{t('reports.compliance.intro')}</p>
      <div className="flex flex-wrap items-center gap-3">
        <label className="flex items-center gap-2 text-sm">
          {t('reports.compliance.period')}:
          <select
            value={period}
            onChange={(event) => setPeriod(event.target.value as EsrsPeriod)}
            className="rounded-md border border-corvina-light-border py-1 pl-2 dark:border-corvina-dark-border"
          >
            <option value="month">{t('reports.compliance.thisMonth')}</option>
            <option value="year">{t('reports.compliance.thisYear')}</option>
            <option value="total">{t('reports.compliance.allTime')}</option>
          </select>
        </label>
        <div className="ml-auto flex gap-2">
          <button
            type="button"
            disabled={busy || !input}
            className="flex items-center gap-2 rounded-md bg-corvina-accent px-3 py-1.5 text-sm font-medium text-white disabled:opacity-50"
            onClick={() => void run('xbrl')}
          >
            {busy ? <LoaderCircle size={14} className="animate-spin" /> : <Download size={14} />}
            {busy ? t('reports.compliance.generating') : t('reports.compliance.generateXbrl')}
          </button>
          <button
            type="button"
            disabled={busy || !input}
            className="flex items-center gap-2 rounded-md border border-corvina-accent px-3 py-1.5 text-sm text-corvina-accent disabled:opacity-50"
            onClick={() => void run('csv')}
          >
            <FileSpreadsheet size={14} />
            {t('reports.compliance.generateCsv')}
          </button>
        </div>
      </div>
      {error && (
        <p role="alert" className="text-sm text-corvina-danger">
          {error}
        </p>
      )}
      {savedPath && (
        <p className="text-sm text-corvina-success">
          {t('reports.compliance.savedTo')}: <span className="font-mono">{savedPath}</span>
        </p>
      )}
      {snapshot?.degraded && (
        <p className="rounded-md border border-corvina-warning/40 bg-corvina-warning/10 p-3 text-sm text-corvina-warning">
          {t('reports.compliance.degraded')}
        </p>
      )}
      <h2 className="font-semibold">{t('reports.compliance.previewTitle')}</h2>
      <p className={`text-xs ${muted}`}>{t('reports.compliance.previewNote')}</p>
      <DataTable
        className="w-full text-sm"
        testId="compliance-preview"
        headClassName={muted}
        columns={[
          { header: t('reports.compliance.elementHeader'), className: 'text-left font-normal' },
          { header: t('reports.compliance.valueHeader'), className: 'text-right font-normal' },
          { header: t('reports.compliance.unitHeader'), className: 'pl-2 text-left font-normal' },
          { header: t('reports.compliance.contextHeader'), className: 'text-left font-normal' },
        ]}
        rows={built?.facts ?? []}
        rowKey={(fact) => fact.element}
        cells={(fact) => (
          <>
            <td className="font-mono text-xs">{fact.element}</td>
            <td className="text-right font-mono">{snapshot?.degraded ? '—' : fact.value}</td>
            <td className="pl-2 text-xs">{fact.unit}</td>
            <td className={`font-mono text-xs ${muted}`}>
              {fact.start} / {fact.end}
              {fact.context === 'C_LAST_365_DAYS' && ` (${t('reports.compliance.last365Days')})`}
            </td>
          </>
        )}
      />
    </ScreenFrame>
  );
}
