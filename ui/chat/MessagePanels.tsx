// The small views in the details area under an answer: what KESTREL recalled, how much the prompt was
// compressed, what the answer cost and saved, the direct-route cost estimate and an unusual mode.
import { Brain, ChevronDown, ChevronRight, Info, PiggyBank, Receipt, X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useCurrencyFormatter } from '../foundation/currency';
import { useTranslation } from '../foundation/i18n';
import { getFormulas } from '../insight';
import { useModelStore } from '../models';
import { useSettingsStore } from '../foundation/settingsStore';
import { useChatStore, type Message } from '../foundation/chatStore';
import {
  compressionPercent,
  compressionTone,
  debitedAfterBonus,
  directSavings,
  estimateCost,
  hasBillingFigures,
  modeNotice,
} from './messageFigures';

const TONE_TEXT: Record<string, string> = {
  success: 'text-corvina-success',
  warning: 'text-corvina-warning',
  accent: 'text-corvina-accent',
  danger: 'text-corvina-danger',
  muted: 'text-corvina-light-muted dark:text-corvina-dark-muted',
};
const TONE_BG: Record<string, string> = {
  success: 'bg-corvina-success',
  warning: 'bg-corvina-warning',
  accent: 'bg-corvina-accent',
};

const grouped = (n: number): string => n.toLocaleString();

export function CompressionBar({
  originalTokens,
  compressedTokens,
  compressionRatio,
}: {
  originalTokens?: number;
  compressedTokens?: number;
  compressionRatio?: number;
}) {
  const { t } = useTranslation();
  const pct = compressionPercent(compressionRatio);
  if (pct === null) return null;
  const tone = compressionTone(pct);
  return (
    <div className="flex items-center gap-2 text-xs" data-testid="compression-bar">
      {originalTokens && compressedTokens ? (
        <span>
          {originalTokens} → {compressedTokens} {t('common.tokens')}
        </span>
      ) : null}
      <span className="text-corvina-light-muted dark:text-corvina-dark-muted">via O(1) indexing</span>
      <span className="h-1.5 w-20 overflow-hidden rounded bg-corvina-light-border dark:bg-corvina-dark-border">
        <span className={`block h-full ${TONE_BG[tone]}`} style={{ width: `${pct}%` }} />
      </span>
      <span className={TONE_TEXT[tone]} data-tone={tone}>
        {pct}%
      </span>
    </div>
  );
}

const TIER_TONE: Record<string, string> = {
  premium: 'text-corvina-warning',
  standard: 'text-corvina-accent',
  fast: 'text-corvina-success',
  budget: 'text-corvina-light-muted dark:text-corvina-dark-muted',
  reasoning: 'text-corvina-accent2',
};

function Row({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div className="flex justify-between gap-4">
      <span>{label}:</span>
      <span className="font-mono">{children}</span>
    </div>
  );
}

export type SavingsFields = Pick<
  Message,
  | 'customerCharge'
  | 'bonusBurn'
  | 'grossSavings'
  | 'customerSavings'
  | 'tamrikProfit'
  | 'customerType'
  | 'tokensSaved'
  | 'tokensSavedCustomer'
  | 'tokensSavedTamrik'
  | 'listpriceUsd'
  | 'tier'
  | 'enterpriseDiscountPctApplied'
  | 'costWithCorvina'
  | 'costWithoutCorvina'
> & { balanceAfter?: number };

function SavingsToggle({
  open,
  onToggle,
  label,
  amount,
  tier,
}: {
  open: boolean;
  onToggle: () => void;
  label: string;
  amount: string;
  tier?: string;
}) {
  return (
    <button type="button" aria-expanded={open} onClick={onToggle} className="flex items-center gap-1 text-xs">
      {open ? <ChevronDown size={12} /> : <ChevronRight size={12} />}
      <PiggyBank size={12} />
      <span>
        {label}: {amount}
      </span>
      {tier ? (
        <span className={`ml-1 rounded border px-1 ${TIER_TONE[tier] ?? ''}`} data-testid="tier-badge">
          {tier}
        </span>
      ) : null}
    </button>
  );
}

export function SavingsBreakdown(props: Partial<SavingsFields>) {
  const { t } = useTranslation();
  const money = useCurrencyFormatter();
  const [open, setOpen] = useState(false);
  const billed = hasBillingFigures(props);
  const api = props.customerType === 'api';
  const toggle = () => setOpen((o) => !o);
  if (!billed) {
    const savings = directSavings(props);
    if (savings <= 0) return null;
    return (
      <div className="text-xs">
        <SavingsToggle
          open={open}
          onToggle={toggle}
          label={t('chat.youSaved')}
          amount={money.formatCostPrecise(savings)}
        />
        {open && (
          <div className="mt-1 rounded border border-corvina-light-border p-2 dark:border-corvina-dark-border">
            <Row label={t('chat.costWithoutCorvina')}>{money.formatCostPrecise(props.costWithoutCorvina ?? 0)}</Row>
            <Row label={t('chat.costWithCorvina')}>{money.formatCostPrecise(props.costWithCorvina ?? 0)}</Row>
            <hr className="my-1 border-corvina-light-border dark:border-corvina-dark-border" />
            <Row label={t('chat.grossSavings')}>{money.formatCostPrecise(savings)}</Row>
          </div>
        )}
      </div>
    );
  }
  const charge = props.customerCharge ?? 0;
  return (
    <div className="text-xs">
      <SavingsToggle
        open={open}
        onToggle={toggle}
        label={api ? t('chat.yourSavings') : t('chat.customerCharge')}
        amount={money.formatCostPrecise(api ? (props.customerSavings ?? 0) : charge)}
        tier={props.tier}
      />
      {open && (
        <div className="mt-1 space-y-0.5 rounded border border-corvina-light-border p-2 dark:border-corvina-dark-border">
          {(props.listpriceUsd ?? 0) > 0 && (
            <Row label={t('chat.listpriceLabel')}>
              {(props.enterpriseDiscountPctApplied ?? 0) > 0 && (
                <span className="mr-1 rounded border px-1" title={t('chat.enterpriseDiscountTooltip')}>
                  Enterprise −{Math.round(props.enterpriseDiscountPctApplied ?? 0)}%
                </span>
              )}
              {money.formatCostPrecise(props.listpriceUsd ?? 0)}
            </Row>
          )}
          {(props.tokensSaved ?? 0) > 0 && (props.tokensSavedCustomer ?? 0) > 0 && (
            <Row label={t('chat.tokensSavedSplit')}>
              {grouped(props.tokensSavedCustomer ?? 0)} / {grouped(props.tokensSavedTamrik ?? 0)}
            </Row>
          )}
          {(props.grossSavings ?? 0) > 0 && (
            <Row label={t('chat.grossSavings')}>{money.formatCostPrecise(props.grossSavings ?? 0)}</Row>
          )}
          {(props.customerSavings ?? 0) > 0 && (
            <Row label={t('chat.yourSavings')}>{money.formatCostPrecise(props.customerSavings ?? 0)}</Row>
          )}
          {(props.tamrikProfit ?? 0) > 0 && (
            <Row label={t('chat.tamrikShareAccrued')}>{money.formatCostPrecise(props.tamrikProfit ?? 0)}</Row>
          )}
          <hr className="my-1 border-corvina-light-border dark:border-corvina-dark-border" />
          <Row label={t('chat.customerCharge')}>
            {api ? t('chat.apiPaidProviderDirect') : money.formatCostPrecise(charge)}
          </Row>
          {!api && (props.bonusBurn ?? 0) > 0 && (
            <>
              <Row label={t('chat.bonusCovered')}>−{money.formatCostPrecise(props.bonusBurn ?? 0)}</Row>
              <Row label={t('chat.debitedFromBalance')}>
                {money.formatCostPrecise(debitedAfterBonus(props.customerCharge, props.bonusBurn))}
              </Row>
            </>
          )}
          {api && (props.tamrikProfit ?? 0) > 0 && <p className="italic">{t('chat.apiAccruesToInvoice')}</p>}
          {!api && props.balanceAfter !== undefined && (
            <>
              <hr className="my-1 border-corvina-light-border dark:border-corvina-dark-border" />
              <Row label={t('chat.balanceAfter')}>{money.formatCostPrecise(props.balanceAfter)}</Row>
            </>
          )}
        </div>
      )}
    </div>
  );
}

export function CostComparison({ id }: { id: string }) {
  const { t } = useTranslation();
  const money = useCurrencyFormatter();
  const apiMode = useSettingsStore((s) => s.apiMode);
  const useProxy = useSettingsStore((s) => s.useProxy);
  const messages = useChatStore((s) => s.messages);
  const selectedModelId = useChatStore((s) => s.selectedModelId);
  const models = useModelStore((s) => s.models);
  const active = apiMode === 'own-key' && !useProxy;
  const [ratio, setRatio] = useState<number | null>(null);
  useEffect(() => {
    if (!active) return;
    let live = true;
    void getFormulas().then((f) => {
      if (live) setRatio(f.compressionRatioDefault > 0 ? f.compressionRatioDefault : 0.91);
    });
    return () => {
      live = false;
    };
  }, [active]);
  if (!active || ratio === null) return null;
  // The answer is priced with the model that produced it when it says so, else the chosen one.
  const message = messages.find((m) => m.id === id);
  const modelId = message?.modelUsed ? message.modelUsed : selectedModelId;
  const estimate = estimateCost(
    messages,
    id,
    models.find((m) => m.id === modelId),
    ratio,
  );
  if (!estimate) return null;
  return (
    <div className="flex items-center gap-1 text-xs" data-testid="cost-comparison">
      <Receipt size={12} />
      <span>
        {t('costComparison.withoutCorvina')}: {money.formatCostPrecise(estimate.without)}
      </span>
      <span>/</span>
      <span>{t('costComparison.withCorvina')}:</span>
      <span className="text-corvina-accent">{money.formatCostPrecise(estimate.withProxy)}</span>
      <span title={t('costComparison.disclaimerEstimate')}>~</span>
    </div>
  );
}

export function ModeNotice(props: Pick<Message, 'mode' | 'firstTurn' | 'balanceEstimated' | 'billingDegradedReason'>) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const info = modeNotice(props);
  if (!info) return null;
  return (
    <div className="text-xs">
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        className={`flex items-center gap-1 ${TONE_TEXT[info.tone]}`}
      >
        <Info size={12} />
        {t(info.labelKey)}
      </button>
      {open && info.bodyKey && (
        <p className="mt-1 whitespace-pre-wrap">
          {t(info.bodyKey)}
          {info.extra !== '' ? `\n${info.extra}` : ''}
        </p>
      )}
    </div>
  );
}

function sourceDate(ts: string | undefined, language: string): string | null {
  if (!ts) return null;
  const d = new Date(ts);
  if (Number.isNaN(d.getTime())) return null;
  return d.toLocaleDateString(language === 'nb' ? 'nb-NO' : 'en-US', {
    year: 'numeric',
    month: 'short',
    day: 'numeric',
  });
}

export function RecallPanel({
  recallCount,
  recallKeywords = [],
  recallSources = [],
}: Pick<Message, 'recallCount' | 'recallKeywords' | 'recallSources' | 'convId'>) {
  const { t, language } = useTranslation();
  const [open, setOpen] = useState(false);
  if (!(recallCount > 0)) return null;
  const noun = recallCount === 1 ? t('chat.recallMemory') : t('chat.recallMemories');
  const pill = `🧠 ${t('chat.recallLabel')} ${recallCount} ${noun}`;
  const hasSources = recallSources.length > 0;
  const missing = Math.max(0, recallCount - recallSources.length);
  return (
    <div className="relative text-xs">
      <button
        type="button"
        aria-expanded={open}
        title={t('chat.recallClickHint')}
        onClick={() => setOpen((o) => !o)}
        className="rounded-full border border-corvina-accent px-2 py-0.5 text-corvina-accent"
      >
        {pill}
      </button>
      {open && (
        <div
          role="dialog"
          className="absolute bottom-full left-0 z-20 mb-1 w-80 rounded-md border border-corvina-light-border bg-corvina-light-bg p-2 shadow-lg dark:border-corvina-dark-border dark:bg-corvina-dark-surface"
        >
          <div className="mb-1 flex items-center justify-between font-semibold">
            <span>{hasSources ? t('chat.recallSourcesTitle') : pill}</span>
            <button type="button" aria-label={t('common.close')} onClick={() => setOpen(false)}>
              <X size={12} />
            </button>
          </div>
          {hasSources ? (
            <>
              <ol className="max-h-60 space-y-1 overflow-y-auto">
                {recallSources.map((source, i) => {
                  const date = sourceDate(source.ts, language);
                  return (
                    <li
                      key={i}
                      className="rounded border border-corvina-light-border p-1 dark:border-corvina-dark-border"
                    >
                      <div className="text-corvina-light-muted dark:text-corvina-dark-muted">
                        #{i + 1}
                        {typeof source.turnNumber === 'number' &&
                          ` ${t('chat.recallTurnLabel').replace('{n}', String(source.turnNumber))}`}
                        {typeof source.score === 'number' && (
                          <span title={t('chat.recallScoreLabel')}>
                            {` · ${Math.round(source.score * 100)}${t('chat.recallScoreLabel')}`}
                          </span>
                        )}
                        {date !== null && ` · ${date}`}
                      </div>
                      <div className="whitespace-pre-wrap">{source.snippet}</div>
                    </li>
                  );
                })}
              </ol>
              {missing > 0 && (
                <p className="mt-1 italic">
                  {t('chat.recallMissingSnippets')
                    .replace('{missing}', String(missing))
                    .replace('{total}', String(recallCount))}
                </p>
              )}
            </>
          ) : recallKeywords.length > 0 ? (
            <div>
              <p>{t('chat.recallMatchedOn')}</p>
              <div className="my-1 flex flex-wrap gap-1">
                {recallKeywords.map((k, i) => (
                  <span key={i} className="rounded-full border px-1.5">
                    {k}
                  </span>
                ))}
              </div>
              <p className="italic">{t('chat.recallExternalSource')}</p>
            </div>
          ) : (
            <p>{t('chat.recallNoKeywords')}</p>
          )}
        </div>
      )}
    </div>
  );
}

export function ModelRoutingLine({ modelUsed, routingReason }: Pick<Message, 'modelUsed' | 'routingReason'>) {
  if (!modelUsed) return null;
  return (
    <div className="flex items-center gap-1 text-xs text-corvina-light-muted dark:text-corvina-dark-muted">
      <Brain size={12} />
      <span className="font-mono">{modelUsed}</span>
      {routingReason ? <span className="italic">— {routingReason}</span> : null}
    </div>
  );
}
