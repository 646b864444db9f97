// The trust score of an answer: a pill with its level, and the panel with the verification details.
import {
  AlertTriangle,
  Brain,
  CheckCircle2,
  Circle,
  FileText,
  Globe,
  Info,
  Pin,
  Shield,
  X,
  XCircle,
} from 'lucide-react';
import { useState } from 'react';
import { useTranslation } from '../foundation/i18n';
import { useSettingsStore } from '../foundation/settingsStore';
import type { Message } from '../foundation/chatStore';
import { openWebAddress } from './externalLinks';
import {
  alignmentSummary,
  checkName,
  isWebAddress,
  providerDisplayName,
  trustLevel,
  type Verdict,
} from './messageFigures';

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => typeof v === 'object' && v !== null && !Array.isArray(v);
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);
const text = (v: unknown): string => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');
const words = (v: unknown): string[] => list(v).filter((w): w is string => typeof w === 'string');

export interface QvsProps {
  qvsData: Message['qvsData'];
  modelUsed?: string;
  recallCount?: number;
  recallKeywords?: string[];
}

function VerdictIcon({ verdict }: { verdict: Verdict | string }) {
  if (verdict === 'passed') return <CheckCircle2 size={12} className="text-corvina-success" aria-label="passed" />;
  if (verdict === 'flagged') return <AlertTriangle size={12} className="text-corvina-warning" aria-label="flagged" />;
  if (verdict === 'failed') return <XCircle size={12} className="text-corvina-danger" aria-label="failed" />;
  return <Circle size={12} className="text-corvina-light-muted" aria-label="neutral" />;
}

function SourceRow({ source }: { source: Obj }) {
  const { t } = useTranslation();
  const type = text(source.type);
  const Icon =
    type === 'recall'
      ? Brain
      : type === 'pinned_fact'
        ? Pin
        : type === 'web' || type === 'citation'
          ? Globe
          : type === 'document'
            ? FileText
            : Info;
  const url = text(source.url);
  const keywords = words(source.keywords);
  let label: string;
  if (type === 'recall' && source.turn !== undefined && source.turn !== null) {
    label = `${t('qvs.sourceRecall')} ${text(source.turn)}`;
  } else if (type === 'pinned_fact') {
    label = `${t('qvs.sourcePinnedFact')}: ${text(source.category)} ${text(source.value)}`;
  } else {
    const names: Record<string, string> = {
      recall: 'qvs.sourceRecall',
      pinned_fact: 'qvs.sourcePinnedFact',
      citation: 'qvs.sourceCitation',
      web: 'qvs.sourceWeb',
      document: 'qvs.sourceDocument',
    };
    label = t(names[type] ?? 'qvs.sources');
  }
  return (
    <li className="flex min-w-0 items-center gap-1">
      <Icon size={12} className="shrink-0" />
      {url !== '' && isWebAddress(url) ? (
        <a
          href={url}
          target="_blank"
          rel="noreferrer noopener"
          className="truncate text-corvina-accent underline"
          onClick={(e) => {
            e.preventDefault();
            void openWebAddress(url).catch((error: unknown) => console.warn('Failed to open URL in browser:', error));
          }}
        >
          {text(source.title) || url}
        </a>
      ) : (
        <span className="truncate">
          {url !== '' ? text(source.title) || url : label}
          {keywords.length > 0 && ` (${keywords.join(', ')})`}
        </span>
      )}
    </li>
  );
}

export function QvsPanel({
  qvsData,
  modelUsed = '',
  recallCount = 0,
  recallKeywords = [],
  onClose,
  inline = false,
}: QvsProps & { onClose: () => void; inline?: boolean }) {
  const { t } = useTranslation();
  const q: Obj = isObj(qvsData) ? qvsData : {};
  const confidence = typeof q.confidence === 'number' ? q.confidence : 0;
  const level = trustLevel(confidence);
  const sources = list(q.sources).filter(isObj);
  const checks = list(q.alignmentChecks).filter(isObj);
  const steps = list(q.processSteps).filter((s): s is string => typeof s === 'string');
  const answeredBy = text(q.source) || modelUsed;
  const summary = alignmentSummary({ compliance: q.compliance, alignment: q.alignment, sourceCount: sources.length });
  const dataSource = text(q.dataSource);
  const breakdown = isObj(q.dataSourceBreakdown) ? q.dataSourceBreakdown : null;
  const frame = inline ? 'mt-1 w-full' : 'absolute bottom-full left-0 z-20 mb-1 w-96';
  return (
    <div
      role="dialog"
      aria-label={t('qvs.title')}
      className={`${frame} rounded-md border border-corvina-light-border bg-corvina-light-bg text-xs shadow-lg dark:border-corvina-dark-border dark:bg-corvina-dark-surface`}
    >
      <div className="flex items-center gap-1 border-b border-corvina-light-border p-2 font-semibold dark:border-corvina-dark-border">
        <Shield size={14} style={{ color: level.colour }} />
        <span className="flex-1">{t('qvs.title')}</span>
        <button type="button" aria-label={t('qvs.close')} onClick={onClose}>
          <X size={12} />
        </button>
      </div>
      <div className="max-h-80 space-y-2 overflow-y-auto p-2">
        {answeredBy !== '' && (
          <section>
            <div className="font-semibold">{t('qvs.answerFrom')}</div>
            <div>{providerDisplayName(answeredBy)}</div>
          </section>
        )}
        <section>
          <div className="font-semibold">{t('qvs.confidence')}</div>
          <div style={{ color: level.colour }}>
            {confidence}% — {t(level.levelKey)}
          </div>
          <div className="mt-0.5 h-1.5 overflow-hidden rounded bg-corvina-light-border dark:bg-corvina-dark-border">
            <div
              className="h-full"
              style={{ width: `${Math.max(0, Math.min(100, confidence))}%`, background: level.colour }}
            />
          </div>
        </section>
        <section>
          <div className="font-semibold">{t('qvs.alignment')}</div>
          <div className="flex items-center gap-1" data-testid="alignment-summary">
            <VerdictIcon verdict={summary.verdict} />
            {t(summary.key)}
          </div>
          {checks.map((check, i) => (
            <div key={i} className="flex items-center gap-1">
              <VerdictIcon verdict={text(check.status)} />
              <span className="flex-1">{checkName(text(check.name), t)}</span>
              {typeof check.value === 'number' && <span>{(check.value * 100).toFixed(0)}%</span>}
            </div>
          ))}
        </section>
        <section>
          <div className="font-semibold">{t('qvs.dataFrom')}</div>
          {dataSource !== '' ? (
            <>
              <div className="flex items-center gap-1">
                {dataSource === 'training-data' ? <Info size={12} /> : <Brain size={12} />}
                {text(q.dataSourceLabel) ||
                  t(
                    dataSource === 'training-data'
                      ? 'qvs.modelKnowledge'
                      : dataSource === 'kestrel-memory'
                        ? 'qvs.kestrelMemory'
                        : 'qvs.dataMixed',
                  )}
              </div>
              {breakdown && (
                <div>
                  KESTREL {text(breakdown.kestrel_pct)}% / {t('qvs.training')} {text(breakdown.training_pct)}%
                </div>
              )}
              {recallKeywords.length > 0 && dataSource !== 'training-data' && (
                <div>
                  {t('qvs.matchedOn')}: {recallKeywords.join(', ')}
                </div>
              )}
            </>
          ) : sources.length > 0 ? (
            <>
              <ul>
                {sources.map((s, i) => (
                  <SourceRow key={i} source={s} />
                ))}
              </ul>
              {q.sourcesStatus === 'validated' && (
                <div className="flex items-center gap-1">
                  <CheckCircle2 size={12} className="text-corvina-success" />
                  {t('qvs.sourcesValidated')}
                </div>
              )}
            </>
          ) : recallCount > 0 ? (
            <>
              <div className="flex items-center gap-1">
                <Brain size={12} />
                {t('qvs.kestrelMemory')} ({recallCount})
              </div>
              {recallKeywords.length > 0 && (
                <div>
                  {t('qvs.matchedOn')}: {recallKeywords.join(', ')}
                </div>
              )}
            </>
          ) : (
            <div className="flex items-center gap-1">
              <Info size={12} />
              {t('qvs.modelKnowledge')}
            </div>
          )}
        </section>
        {steps.length > 0 && (
          <section>
            <div className="font-semibold">{t('qvs.process')}</div>
            {steps.map((step, i) => (
              <div key={i} className="flex items-center gap-1">
                <CheckCircle2 size={12} className="text-corvina-success" />
                {step.replace(/_/g, ' ')}
              </div>
            ))}
          </section>
        )}
      </div>
      <div className="flex items-center justify-between border-t border-corvina-light-border p-2 text-corvina-light-muted dark:border-corvina-dark-border">
        <span>{t('qvs.poweredBy')}</span>
        <button type="button" className="text-corvina-accent underline" onClick={onClose}>
          {t('qvs.close')}
        </button>
      </div>
    </div>
  );
}

export function QvsBadge(props: QvsProps) {
  const { t } = useTranslation();
  const demoMode = useSettingsStore((s) => s.demoMode);
  const [open, setOpen] = useState(demoMode);
  const q = isObj(props.qvsData) ? props.qvsData : null;
  const confidence = q && typeof q.confidence === 'number' ? q.confidence : 0;
  if (!(confidence > 0)) return null;
  const level = trustLevel(confidence);
  return (
    <div className="relative">
      <button
        type="button"
        title={t('qvs.clickForDetails')}
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        className="rounded-full px-2 py-0.5 text-xs font-medium"
        style={{ background: `${level.colour}20`, color: level.colour }}
      >
        🔒 {t(level.levelKey)}
      </button>
      {open && <QvsPanel {...props} inline={demoMode} onClose={() => setOpen(false)} />}
    </div>
  );
}
