// The request, audit and recall logs (routes /logs/requests, /logs/audit, /logs/recall): the rows as
// they were when the view opened, and their export to CSV.
import { Download, LoaderCircle } from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useCurrencyFormatter } from '../foundation/currency';
import { useTranslation } from '../foundation/i18n';
import { listAuditEvents, type AuditEvent } from '../foundation/auditLog';
import { exportFile, failureText } from './exportFile';
import {
  AUDIT_LOG_LIMIT,
  auditLogCsv,
  formatLogTime,
  loadRecallLog,
  loadRequestLog,
  recallLogCsv,
  requestLogCsv,
  type RecallLogRow,
  type RequestLogRow,
} from './logs';

const muted = 'text-corvina-light-muted dark:text-corvina-dark-muted';
const th = `px-2 py-1.5 font-normal ${muted}`;
const td = 'px-2 py-1.5';

interface LogState<T> {
  rows: T[];
  loading: boolean;
  error: string;
  setError: (text: string) => void;
  // False once the view has closed, so late answers are dropped.
  open: () => boolean;
}

function useLogRows<T>(load: () => Promise<T[]>): LogState<T> {
  const [rows, setRows] = useState<T[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const open = useRef(true);
  const loadRef = useRef(load);
  useEffect(() => {
    open.current = true;
    loadRef
      .current()
      .then(
        (read) => open.current && setRows(read),
        (failure: unknown) => open.current && setError(failureText(failure)),
      )
      .finally(() => open.current && setLoading(false));
    return () => {
      open.current = false;
    };
  }, []);
  return { rows, loading, error, setError, open: () => open.current };
}

interface ExportSpec {
  prefix: string;
  action: string;
  csv: () => string;
}

function LogFrame<T>({
  section,
  intro,
  state,
  exportSpec,
  children,
}: {
  section: 'requests' | 'audit' | 'recall';
  intro: string;
  state: LogState<T>;
  exportSpec: ExportSpec;
  children: ReactNode;
}) {
  const { t } = useTranslation();
  const { rows, loading, error, setError, open } = state;

  const runExport = async () => {
    try {
      await exportFile({
        prefix: exportSpec.prefix,
        kind: 'csv',
        content: exportSpec.csv(),
        audit: { action: exportSpec.action, details: `rows=${rows.length}` },
      });
    } catch (failure) {
      if (open()) setError(failureText(failure));
    }
  };

  return (
    <div className="mx-auto flex max-w-6xl flex-col gap-4 p-6" data-testid={`log-${section}`}>
      <header className="flex flex-wrap items-start justify-between gap-3">
        <div className="max-w-3xl">
          <h1 className="text-2xl font-bold uppercase">{t(`logs.${section}.viewTitle`)}</h1>
          <p className={`text-sm ${muted}`}>{intro}</p>
        </div>
        <button
          type="button"
          disabled={rows.length === 0}
          onClick={() => void runExport()}
          className="flex items-center gap-2 rounded-md bg-corvina-accent px-3 py-1.5 text-sm font-medium text-white disabled:opacity-50"
        >
          <Download size={14} />
          {t(`logs.${section}.exportCsv`)}
        </button>
      </header>
      {error && (
        <p
          role="alert"
          className="rounded-md border border-corvina-danger/40 bg-corvina-danger/10 p-3 text-sm text-corvina-danger"
        >
          {error}
        </p>
      )}
      {loading ? (
        <div className="flex justify-center py-10" role="status" aria-busy="true">
          <LoaderCircle size={20} className="animate-spin text-corvina-accent" />
        </div>
      ) : rows.length === 0 ? (
        <p className={`py-10 text-center text-sm ${muted}`}>{t(`logs.${section}.empty`)}</p>
      ) : (
        <div className="overflow-x-auto">{children}</div>
      )}
    </div>
  );
}

export function RequestLog() {
  const { t, language } = useTranslation();
  const { formatCostPrecise } = useCurrencyFormatter();
  const state = useLogRows<RequestLogRow>(loadRequestLog);
  const locale = language === 'nb' ? 'nb-NO' : 'en-US';
  const count = (n: number) => n.toLocaleString(locale);
  return (
    <LogFrame
      section="requests"
      intro={t('logs.requests.description')}
      state={state}
      exportSpec={{
        prefix: 'forespørsels-logg-',
        action: 'export.csv.requests',
        csv: () => requestLogCsv(state.rows),
      }}
    >
      <table className="w-full text-sm" data-testid="request-log-table">
        <thead>
          <tr className="border-b border-corvina-light-border text-left dark:border-corvina-dark-border">
            <th className={th}>{t('logs.requests.timestamp')}</th>
            <th className={th}>{t('logs.requests.model')}</th>
            <th className={`${th} text-right`}>{t('logs.requests.tokens')}</th>
            <th className={`${th} text-right`}>{t('logs.requests.recall')}</th>
            <th className={`${th} text-right`}>{t('logs.requests.cost')}</th>
          </tr>
        </thead>
        <tbody>
          {state.rows.map((row, i) => (
            <tr key={i} className="border-b border-corvina-light-border/50 dark:border-corvina-dark-border/50">
              <td className={`${td} font-mono text-xs ${muted}`}>{formatLogTime(row.ts, language)}</td>
              <td className={td}>{row.model}</td>
              <td className={`${td} text-right font-mono`}>
                {count(row.tokensIn)}
                <span className={muted}> / </span>
                {count(row.tokensOut)}
              </td>
              <td className={`${td} text-right`}>
                {row.recall > 0 ? <span className="text-corvina-accent">{row.recall}</span> : '—'}
              </td>
              <td className={`${td} text-right font-mono`}>{formatCostPrecise(row.costUsd)}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </LogFrame>
  );
}

const CATEGORY_COLOURS: Record<string, string> = {
  auth: 'text-corvina-accent',
  export: 'text-corvina-success',
  settings: 'text-corvina-warning',
  data: 'text-corvina-light-text dark:text-corvina-dark-text',
  security: 'text-corvina-danger',
};

export function AuditLog() {
  const { t, language } = useTranslation();
  const state = useLogRows<AuditEvent>(() => listAuditEvents(AUDIT_LOG_LIMIT));
  const label = (category: string) => {
    const key = `logs.audit.categories.${category}`;
    const text = t(key);
    return text === key ? category : text;
  };
  return (
    <LogFrame
      section="audit"
      intro={t('logs.audit.intro')}
      state={state}
      exportSpec={{ prefix: 'audit-log-', action: 'export.csv.audit', csv: () => auditLogCsv(state.rows) }}
    >
      <table className="w-full text-sm" data-testid="audit-log-table">
        <thead>
          <tr className="border-b border-corvina-light-border text-left dark:border-corvina-dark-border">
            <th className={th}>{t('logs.audit.timestamp')}</th>
            <th className={th}>{t('logs.audit.category')}</th>
            <th className={th}>{t('logs.audit.action')}</th>
            <th className={th}>{t('logs.audit.details')}</th>
          </tr>
        </thead>
        <tbody>
          {state.rows.map((event) => (
            <tr key={event.id} className="border-b border-corvina-light-border/50 dark:border-corvina-dark-border/50">
              <td className={`${td} font-mono text-xs ${muted}`}>{formatLogTime(event.ts, language, true)}</td>
              <td className={`${td} ${CATEGORY_COLOURS[event.category] ?? ''}`} data-category={event.category}>
                {label(event.category)}
              </td>
              <td className={`${td} font-mono text-xs`}>{event.action}</td>
              <td className={`${td} text-xs ${muted}`}>{event.details || '—'}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </LogFrame>
  );
}

export function RecallLog() {
  const { t, language } = useTranslation();
  const state = useLogRows<RecallLogRow>(loadRecallLog);
  return (
    <LogFrame
      section="recall"
      intro={t('logs.recall.intro')}
      state={state}
      exportSpec={{ prefix: 'recall-detaljer-', action: 'export.csv.recall', csv: () => recallLogCsv(state.rows) }}
    >
      <table className="w-full table-fixed text-sm" data-testid="recall-log-table">
        <thead>
          <tr className="border-b border-corvina-light-border text-left dark:border-corvina-dark-border">
            <th className={`${th} w-44`}>{t('logs.recall.timestamp')}</th>
            <th className={th}>{t('logs.recall.conversation')}</th>
            <th className={`${th} w-24 text-right`}>{t('logs.recall.recallCount')}</th>
            <th className={`${th} w-1/3`}>{t('logs.recall.keywords')}</th>
          </tr>
        </thead>
        <tbody>
          {state.rows.map((row, i) => (
            <tr
              key={i}
              className="border-b border-corvina-light-border/50 align-top dark:border-corvina-dark-border/50"
            >
              <td className={`${td} font-mono text-xs ${muted}`}>{formatLogTime(row.ts, language)}</td>
              <td className={`${td} min-w-0`}>
                <div className="truncate text-sm font-medium">{row.conversationTitle}</div>
                <div className={`truncate text-xs ${muted}`}>{row.snippet || '—'}</div>
              </td>
              <td className={`${td} text-right font-mono text-corvina-accent`}>{row.recallCount}</td>
              <td className={td}>
                {row.keywords.length === 0 ? (
                  '—'
                ) : (
                  <div className="flex flex-wrap gap-1">
                    {row.keywords.map((keyword, k) => (
                      <span
                        key={k}
                        className="rounded-full bg-corvina-accent/15 px-2 py-0.5 font-mono text-xs text-corvina-accent"
                      >
                        {keyword}
                      </span>
                    ))}
                  </div>
                )}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </LogFrame>
  );
}
