// Pieces the report screens share: figure tiles, headings, the PDF button, the export messages and the
// export sequence with its busy, saved and error states.
import { Download, LoaderCircle } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from '../foundation/i18n';
import { exportFile, type ExportRequest } from './exportFile';
import { REPORT_PERIODS, type ReportPeriod } from './reportFigures';
import { errorText } from '../foundation/errorText';
import { Spinner } from '../foundation/view/Spinner';

export const muted = 'text-corvina-light-muted dark:text-corvina-dark-muted';
export const bordered = 'border-corvina-light-border dark:border-corvina-dark-border';

// The bordered table of the report screens; each passes its own columns and cells.
export const reportTable = {
  className: `w-full rounded-lg border text-sm ${bordered}`,
  headClassName: muted,
  headRowClassName: `border-b ${bordered}`,
  rowClassName: `border-b last:border-b-0 ${bordered}`,
} as const;

export function CentredSpinner() {
  return <Spinner className="flex justify-center p-10" size={22} />;
}

export function ReportHeading({ children }: { children: ReactNode }) {
  return <h2 className="mt-2 text-xs font-semibold tracking-wide text-corvina-accent uppercase">{children}</h2>;
}

export function FigureTile({
  value,
  label,
  tone = 'accent',
  testId,
}: {
  value: string;
  label: string;
  tone?: 'accent' | 'success';
  testId?: string;
}) {
  return (
    <div className={`rounded-lg border p-4 ${bordered}`} data-testid={testId}>
      <div
        className={`font-mono text-2xl font-bold break-words ${tone === 'success' ? 'text-corvina-success' : 'text-corvina-accent'}`}
      >
        {value}
      </div>
      <div className={`mt-1 text-xs ${muted}`}>{label}</div>
    </div>
  );
}

export function PdfButton({ busy, disabled, onClick }: { busy: boolean; disabled: boolean; onClick: () => void }) {
  const { t } = useTranslation();
  return (
    <button
      type="button"
      disabled={busy || disabled}
      onClick={onClick}
      className="flex shrink-0 items-center gap-2 rounded-md bg-corvina-accent px-3 py-1.5 text-sm font-medium text-white disabled:opacity-50"
    >
      {busy ? <LoaderCircle size={14} className="animate-spin" /> : <Download size={14} />}
      {busy ? t('reports.klima.generating') : t('reports.klima.generatePdf')}
    </button>
  );
}

export function ExportMessages({ error, savedPath }: { error: string; savedPath: string }) {
  const { t } = useTranslation();
  return (
    <>
      {error && (
        <p role="alert" className="text-sm break-words text-corvina-danger">
          {error}
        </p>
      )}
      {savedPath && (
        <p className="text-sm break-all text-corvina-success" data-testid="report-saved">
          {t('reports.klima.savedTo')}: <span className="font-mono">{savedPath}</span>
        </p>
      )}
    </>
  );
}

export function DegradedNotice({ text }: { text: string }) {
  return (
    <p
      role="alert"
      data-testid="report-degraded"
      className="rounded-md border border-corvina-warning/40 bg-corvina-warning/10 p-3 text-sm text-corvina-warning"
    >
      {text}
    </p>
  );
}

// False once the view has gone, so late answers are dropped.
export function useMounted() {
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  return mounted;
}

// The export sequence of a report view: busy while the file is built and placed, then the saved path
// or the failure's text. A cancelled save dialog shows nothing.
export function usePdfExport() {
  const mounted = useMounted();
  const [busy, setBusy] = useState(false);
  const [savedPath, setSavedPath] = useState('');
  const [error, setError] = useState('');
  const running = useRef(false);

  const run = useCallback(
    async (build: () => Promise<ExportRequest>) => {
      if (running.current) return;
      running.current = true;
      setBusy(true);
      setSavedPath('');
      setError('');
      try {
        const path = await exportFile(await build());
        if (path && mounted.current) setSavedPath(path);
      } catch (failure) {
        if (mounted.current) setError(errorText(failure));
      } finally {
        running.current = false;
        if (mounted.current) setBusy(false);
      }
    },
    [mounted],
  );
  return { busy, savedPath, error, run };
}

// The period choice of the climate and usage reports. Drawn by the page in the theme's colours: GTK's
// own drop-down is light whatever the theme.
export function PeriodSelect({
  label,
  value,
  optionKeys,
  onChange,
}: {
  label: string;
  value: ReportPeriod;
  optionKeys: Record<ReportPeriod, string>;
  onChange: (period: ReportPeriod) => void;
}) {
  const { t } = useTranslation();
  return (
    <label className="flex items-center gap-2 text-sm">
      {label}:
      <select
        value={value}
        onChange={(event) => onChange(event.target.value as ReportPeriod)}
        className={`rounded-md border py-1 pl-2 ${bordered}`}
      >
        {REPORT_PERIODS.map((period) => (
          <option key={period} value={period}>
            {t(optionKeys[period])}
          </option>
        ))}
      </select>
    </label>
  );
}
