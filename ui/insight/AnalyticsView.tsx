// Token analytics (route /analytics): spend, savings and their split, saved tokens, recall, the
// compression ratio answer by answer and the most active conversations, for a chosen period.
import { useEffect, useState } from 'react';
import { Bar, BarChart, CartesianGrid, Line, LineChart, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import { useCurrencyFormatter } from '../foundation/currency';
import type { Message } from '../foundation/data/rows';
import { useTranslation } from '../foundation/i18n';
import { useChatStore } from '../foundation/chatStore';
import { useSettingsStore } from '../foundation/settingsStore';
import {
  analyticsTotals,
  compressionPoints,
  historyWindow,
  periodMessages,
  topConversations,
  type AnalyticsPeriod,
  type MemoryPointLike,
} from './analyticsFigures';
import { getBillingHistory, type BillingHistory } from '../billing';
import { chartTheme, SERIES, tooltipStyle } from './chartTheme';
import { ScalingProofCard } from './ScalingProofCard';
import { ScreenFrame } from '../foundation/view/ScreenFrame';

const NO_MESSAGES: Message[] = [];
const NO_POINTS: MemoryPointLike[] = [];
const card = 'rounded-lg border border-corvina-light-border p-4 dark:border-corvina-dark-border';
const muted = 'text-corvina-light-muted dark:text-corvina-dark-muted';

function warnAboutIntegrity(history: BillingHistory, localTokensSaved: number): void {
  const integrity = history.summary.integrity;
  if (integrity?.sum_ok === false) {
    console.warn(
      `[analytics] server reports its sum invariant violated (drift ${integrity.sum_drift_usd ?? 'unknown'} USD); the view shows values calculated on the client`,
    );
  }
  if (integrity?.tokens_ok === false) console.warn('[analytics] server reports savings above 0 with 0 saved tokens');
  if (history.summary.totalTokensSaved === 0 && localTokensSaved > 0) {
    console.warn(`[analytics] server reports 0 saved tokens; using the message sum ${localTokensSaved}`);
  }
}

export function AnalyticsView() {
  const { t, language } = useTranslation();
  const { formatCostPrecise } = useCurrencyFormatter();
  const theme = useSettingsStore((s) => s.theme);
  const messages = useChatStore((s) => s.messages ?? NO_MESSAGES);
  const conversations = useChatStore((s) => s.conversations);
  const memoryPoints = useChatStore((s) => (s as { memoryPoints?: MemoryPointLike[] }).memoryPoints ?? NO_POINTS);
  const [period, setPeriod] = useState<AnalyticsPeriod>('all');
  const [history, setHistory] = useState<BillingHistory | null>(null);
  const [lastSynced, setLastSynced] = useState('');
  const [syncing, setSyncing] = useState(true);
  const [fetchFailed, setFetchFailed] = useState(false);

  useEffect(() => {
    let current = true;
    const { from, to } = historyWindow(period);
    Promise.resolve()
      .then(() => {
        if (!current) return null;
        setSyncing(true);
        setFetchFailed(false);
        return getBillingHistory(from, to, 500, 'day');
      })
      .then(
        (read) => {
          if (!current) return;
          setHistory(read);
          if (read) setLastSynced(new Date().toISOString());
          else setFetchFailed(true);
        },
        () => {
          if (!current) return;
          setHistory(null);
          setFetchFailed(true);
        },
      )
      .finally(() => {
        if (current) setSyncing(false);
      });
    return () => {
      current = false;
    };
  }, [period]);

  const inPeriod = periodMessages(messages, period);
  const totals = analyticsTotals(history, inPeriod);
  const localTokensSaved = inPeriod.reduce((sum, m) => sum + (m.tokensSaved ?? 0), 0);
  useEffect(() => {
    if (history) warnAboutIntegrity(history, localTokensSaved);
  }, [history, localTokensSaved]);
  const difference = totals.grossSavingsUsd - (totals.yourSavingsUsd + totals.makerShareUsd);
  useEffect(() => {
    if (totals.grossSavingsUsd > 0 && Math.abs(difference) > 0.01) {
      console.warn(
        `[analytics] savings split does not add up: gross ${totals.grossSavingsUsd.toFixed(6)}, yours ${totals.yourSavingsUsd.toFixed(6)}, Tamrik ${totals.makerShareUsd.toFixed(6)}, difference ${difference.toFixed(6)}`,
      );
    }
  }, [totals.grossSavingsUsd, totals.yourSavingsUsd, totals.makerShareUsd, difference]);

  const points = compressionPoints(inPeriod, period, memoryPoints);
  const top = topConversations(conversations, inPeriod);
  const integrity = history?.summary.integrity;
  const colours = chartTheme(theme);
  const locale = language === 'nb' ? 'nb-NO' : 'en-US';
  const pills: [AnalyticsPeriod, string][] = [
    ['7d', 'analytics.period7d'],
    ['30d', 'analytics.period30d'],
    ['all', 'analytics.periodAll'],
  ];

  return (
    <ScreenFrame width="max-w-6xl">
      <header className="flex items-center justify-between">
        <h1 className="text-2xl font-bold">{t('analytics.title')}</h1>
        <span className={`text-xs ${muted}`}>
          {syncing ? (
            <span className="flex items-center gap-2">
              <span className="h-2 w-2 animate-pulse rounded-full bg-corvina-accent" />
              {t('analytics.syncing')}
            </span>
          ) : lastSynced ? (
            `${t('profile.lastSynced')}: ${new Date(lastSynced).toLocaleTimeString(locale)}`
          ) : null}
        </span>
      </header>

      {fetchFailed && !history && (
        <p
          role="alert"
          className="rounded-md border border-corvina-warning/40 bg-corvina-warning/10 p-3 text-sm text-corvina-warning"
        >
          {t('analytics.fetchError')}
        </p>
      )}
      {(integrity?.sum_ok === false || integrity?.tokens_ok === false) && (
        <p className="rounded-md border border-corvina-warning/40 bg-corvina-warning/10 p-3 text-sm text-corvina-warning">
          ⚠ <b>{t('analytics.integrityWarning')}</b>
          {integrity.sum_ok === false && ` ${t('analytics.integritySumDrift')}`}
          {integrity.tokens_ok === false && ` · ${t('analytics.integrityTokenDrift')}`}
        </p>
      )}

      <div className="flex gap-2">
        {pills.map(([value, key]) => (
          <button
            key={value}
            type="button"
            aria-pressed={period === value}
            className={`rounded-full px-3 py-1 text-sm ${period === value ? 'bg-corvina-accent text-white' : `border border-corvina-light-border dark:border-corvina-dark-border ${muted}`}`}
            onClick={() => setPeriod(value)}
          >
            {t(key)}
          </button>
        ))}
      </div>

      <ScalingProofCard />

      <div className="grid grid-cols-1 gap-4 md:grid-cols-3" data-testid="analytics-money">
        <Figure
          label={t('analytics.totalSpent')}
          value={formatCostPrecise(totals.totalSpentUsd)}
          note={t('analytics.totalSpentNote')}
          colour="text-corvina-accent"
          large
        />
        <Figure
          label={t('analytics.yourSavingsTitle')}
          value={formatCostPrecise(totals.yourSavingsUsd)}
          note={t('analytics.yourSavingsNote')}
          colour="text-corvina-success"
          large
        />
        <Figure
          label={t('analytics.tamrikShareTitle')}
          value={formatCostPrecise(totals.makerShareUsd)}
          note={t('analytics.tamrikShareNote')}
          colour="text-corvina-warning"
          large
        />
      </div>
      <div className="grid grid-cols-1 gap-4 md:grid-cols-3">
        <Figure
          label={t('analytics.totalTokensSaved')}
          value={totals.tokensSaved.toLocaleString()}
          colour="text-corvina-success"
        />
        <Figure
          label={t('analytics.grossSavings')}
          value={formatCostPrecise(totals.grossSavingsUsd)}
          note={t('analytics.grossSavingsNote')}
          colour="text-corvina-success"
        />
        <Figure label={t('analytics.avgRecallPerTurn')} value={totals.avgRecall} colour="text-corvina-accent" />
      </div>

      <div className="grid grid-cols-1 gap-4 lg:grid-cols-2">
        <section className={card}>
          <h2 className="font-semibold">{t('analytics.compressionOverTime')}</h2>
          {points.length < 2 ? (
            <p className={`flex h-[200px] items-center justify-center text-sm ${muted}`}>
              {t('analytics.needMoreData')}
            </p>
          ) : (
            <ResponsiveContainer width="100%" height={200}>
              <LineChart data={points}>
                <CartesianGrid strokeDasharray="3 3" stroke={colours.grid} />
                <XAxis
                  dataKey="turn"
                  tick={{ fontSize: 11, fill: colours.axis }}
                  stroke={colours.axis}
                  label={{ value: 'Turn', position: 'insideBottomRight', offset: -5, fontSize: 10, fill: colours.axis }}
                />
                <YAxis
                  tick={{ fontSize: 11, fill: colours.axis }}
                  stroke={colours.axis}
                  label={{ value: '%', position: 'insideTopLeft', offset: -5, fontSize: 10, fill: colours.axis }}
                />
                <Tooltip {...tooltipStyle(colours)} />
                <Line
                  type="linear"
                  dataKey="pct"
                  name={t('analytics.compressionOverTime')}
                  stroke={SERIES.primary}
                  strokeWidth={2}
                  dot={false}
                />
              </LineChart>
            </ResponsiveContainer>
          )}
        </section>
        <section className={card}>
          <h2 className="font-semibold">{t('analytics.topConversations')}</h2>
          {top.length === 0 ? (
            <p className={`flex h-[200px] items-center justify-center text-sm ${muted}`}>
              {t('analytics.needMoreData')}
            </p>
          ) : (
            <ResponsiveContainer width="100%" height={200}>
              <BarChart data={top}>
                <CartesianGrid strokeDasharray="3 3" stroke={colours.grid} />
                <XAxis
                  dataKey="name"
                  interval={0}
                  angle={-15}
                  textAnchor="end"
                  height={45}
                  tick={{ fontSize: 10, fill: colours.axis }}
                  stroke={colours.axis}
                />
                <YAxis tick={{ fontSize: 11, fill: colours.axis }} stroke={colours.axis} />
                <Tooltip
                  {...tooltipStyle(colours)}
                  labelFormatter={(label) => top.find((row) => row.name === label)?.fullTitle ?? String(label)}
                />
                <Bar dataKey="messages" name={t('analytics.messages')} fill={SERIES.primary} radius={[4, 4, 0, 0]} />
              </BarChart>
            </ResponsiveContainer>
          )}
        </section>
      </div>
    </ScreenFrame>
  );
}

function Figure(props: { label: string; value: string; note?: string; colour: string; large?: boolean }) {
  return (
    <section className={card}>
      <div className={`text-xs ${muted}`}>{props.label}</div>
      <div className={`font-mono font-bold ${props.large ? 'text-2xl' : 'text-lg'} ${props.colour}`}>{props.value}</div>
      {props.note && <div className={`text-xs ${muted}`}>{props.note}</div>}
    </section>
  );
}
