// The request, audit and recall logs (routes /logs/requests, /logs/audit, /logs/recall): the rows as
// they were when the view opened, and their export to CSV.
import { Download } from 'lucide-react';
import type { ReactNode } from 'react';
import { useCurrencyFormatter } from '../foundation/currency';
import { useTranslation } from '../foundation/i18n';
import { listAuditEvents, type AuditEvent } from '../foundation/auditLog';
import { exportFile } from './exportFile';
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
import { errorText } from '../foundation/errorText';
import { Spinner } from '../foundation/view/Spinner';
import { DataTable } from '../foundation/view/DataTable';
import { ScreenFrame, ScreenTitle } from '../foundation/view/ScreenFrame';
import { useLoad, type Loaded } from '../foundation/view/useLoad';

const muted = 'text-corvina-light-muted dark:text-corvina-dark-muted';
const th = `px-2 py-1.5 font-normal ${muted}`;
const td = 'px-2 py-1.5';
const logHeadRow = 'border-b border-corvina-light-border text-left dark:border-corvina-dark-border';
const logRow = 'border-b border-corvina-light-border/50 dark:border-corvina-dark-border/50';

type LogState<T> = Loaded<T[]>;

const useLogRows = <T,>(load: () => Promise<T[]>): LogState<T> => useLoad<T[]>(load, [], (rows) => rows.length === 0);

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
  const { data: rows, loading, error, empty, setError, open } = state;

  const runExport = async () => {
    try {
      await exportFile({
        prefix: exportSpec.prefix,
        kind: 'csv',
        content: exportSpec.csv(),
        audit: { action: exportSpec.action, details: `rows=${rows.length}` },
      });
    } catch (failure) {
      if (open()) setError(errorText(failure));
    }
  };

  return (
    <ScreenFrame width="max-w-6xl" testId={`log-${section}`}>
      <header className="flex flex-wrap items-start justify-between gap-3">
        <ScreenTitle as="div" className="max-w-3xl" uppercase title={t(`logs.${section}.viewTitle`)} intro={intro} />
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
        <Spinner className="flex justify-center py-10" />
      ) : empty ? (
        <p className={`py-10 text-center text-sm ${muted}`}>{t(`logs.${section}.empty`)}</p>
      ) : (
        <div className="overflow-x-auto">{children}</div>
      )}
    </ScreenFrame>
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
        csv: () => requestLogCsv(state.data),
      }}
    >
      <DataTable
        headRowClassName={logHeadRow}
        className="w-full text-sm"
        testId="request-log-table"
        columns={[
          { header: t('logs.requests.timestamp'), className: th },
          { header: t('logs.requests.model'), className: th },
          { header: t('logs.requests.tokens'), className: `${th} text-right` },
          { header: t('logs.requests.recall'), className: `${th} text-right` },
          { header: t('logs.requests.cost'), className: `${th} text-right` },
        ]}
        rows={state.data}
        rowKey={(_, i) => i}
        rowClassName={logRow}
        cells={(row) => (
          <>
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
          </>
        )}
      />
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
      exportSpec={{ prefix: 'audit-log-', action: 'export.csv.audit', csv: () => auditLogCsv(state.data) }}
    >
      <DataTable
        headRowClassName={logHeadRow}
        className="w-full text-sm"
        testId="audit-log-table"
        columns={[
          { header: t('logs.audit.timestamp'), className: th },
          { header: t('logs.audit.category'), className: th },
          { header: t('logs.audit.action'), className: th },
          { header: t('logs.audit.details'), className: th },
        ]}
        rows={state.data}
        rowKey={(event) => event.id}
        rowClassName={logRow}
        cells={(event) => (
          <>
            <td className={`${td} font-mono text-xs ${muted}`}>{formatLogTime(event.ts, language, true)}</td>
            <td className={`${td} ${CATEGORY_COLOURS[event.category] ?? ''}`} data-category={event.category}>
              {label(event.category)}
            </td>
            <td className={`${td} font-mono text-xs`}>{event.action}</td>
            <td className={`${td} text-xs ${muted}`}>{event.details || '—'}</td>
          </>
        )}
      />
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
      exportSpec={{ prefix: 'recall-detaljer-', action: 'export.csv.recall', csv: () => recallLogCsv(state.data) }}
    >
      <DataTable
        headRowClassName={logHeadRow}
        className="w-full table-fixed text-sm"
        testId="recall-log-table"
        columns={[
          { header: t('logs.recall.timestamp'), className: `${th} w-44` },
          { header: t('logs.recall.conversation'), className: th },
          { header: t('logs.recall.recallCount'), className: `${th} w-24 text-right` },
          { header: t('logs.recall.keywords'), className: `${th} w-1/3` },
        ]}
        rows={state.data}
        rowKey={(_, i) => i}
        rowClassName="border-b border-corvina-light-border/50 align-top dark:border-corvina-dark-border/50"
        cells={(row) => (
          <>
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
          </>
        )}
      />
    </LogFrame>
  );
}
