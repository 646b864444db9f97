// The dashboard (route /dashboard): the account and the month at a glance.
import {
  ArrowDownRight,
  ArrowUpRight,
  Calendar,
  Cloud,
  Cpu,
  Droplets,
  Expand,
  TrendingUp,
  TriangleExclamationPoint,
  Wallet,
  Zap,
  type LucideIcon,
} from 'lucide-react';
import { startTransition, useCallback, useEffect, useRef, useState } from 'react';
import { Bar, BarChart, CartesianGrid, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import { useCurrencyFormatter } from '../foundation/currency';
import { useTranslation } from '../foundation/i18n';
import { useBillingSettings, getBillingHistory, type BillingHistoryEntry } from '../billing';
import { useManualRefresh, useRefreshCadence } from '../foundation/refreshCadence';
import { useSettingsStore } from '../foundation/settingsStore';
import { chartTheme, SERIES, tooltipStyle } from './chartTheme';
import { balanceSubLine, chartPoints, dashboardSubtitle, lowBalanceAlert, transactionRow } from './dashboardFigures';
import { emptyBillingSummary, formatLocalDate, getDashboardSnapshot, type DashboardSnapshot } from './dashboardService';
import { formatCompactCount, formatScaledQuantity, type ScaledUnit } from './greenAiFormulas';
import { errorText } from '../foundation/errorText';
import { Spinner } from '../foundation/view/Spinner';
import { DataTable } from '../foundation/view/DataTable';
import { ScreenFrame, ScreenTitle } from '../foundation/view/ScreenFrame';

const card = 'rounded-lg border border-corvina-light-border p-4 dark:border-corvina-dark-border';
const muted = 'text-corvina-light-muted dark:text-corvina-dark-muted';

// True once the page has painted at least one frame since `active` became true. The chart library's
// first mount is the costliest part of the dashboard by far; held back until the figures are on
// screen, and rendered as a transition, it no longer keeps them from showing.
function usePaintedSince(active: boolean): boolean {
  const [painted, setPainted] = useState(false);
  useEffect(() => {
    if (!active || painted) return;
    let timer: ReturnType<typeof setTimeout> | undefined;
    // A task queued from an animation frame runs after that frame has been painted.
    const frame = requestAnimationFrame(() => {
      timer = setTimeout(() => startTransition(() => setPainted(true)), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [active, painted]);
  return painted;
}

export function DashboardView() {
  const { t, language } = useTranslation();
  const { formatCostPrecise, code } = useCurrencyFormatter();
  const balance = useSettingsStore((s) => s.creditBalance);
  const usdToNokRate = useSettingsStore((s) => s.usdToNokRate);
  const firstPurchaseAt = useSettingsStore((s) => s.firstPurchaseAt);
  const apiMode = useSettingsStore((s) => s.apiMode);
  const useProxy = useSettingsStore((s) => s.useProxy);
  const userName = useSettingsStore((s) => s.userName);
  const theme = useSettingsStore((s) => s.theme);
  const syncFrequency = useSettingsStore((s) => s.syncFrequency);
  const { lowBalanceCriticalUsd } = useBillingSettings();

  const [snapshot, setSnapshot] = useState<DashboardSnapshot | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState('');
  const [transactions, setTransactions] = useState<BillingHistoryEntry[]>([]);
  const [transactionsFailed, setTransactionsFailed] = useState(false);
  const mounted = useRef(true);

  const loadSnapshot = useCallback(
    () =>
      Promise.resolve()
        .then(() => {
          if (mounted.current) setError('');
          return getDashboardSnapshot();
        })
        .then(
          (read) => {
            if (mounted.current) setSnapshot(read);
          },
          (failure: unknown) => {
            if (mounted.current) setError(errorText(failure));
          },
        ),
    [],
  );

  useEffect(() => {
    mounted.current = true;
    const now = new Date();
    const transactionsRead = getBillingHistory(
      formatLocalDate(new Date(now.getFullYear(), now.getMonth(), 1)),
      formatLocalDate(now),
      10,
      'day',
    ).then(
      (history) => {
        if (!mounted.current) return;
        setTransactionsFailed(history === null);
        setTransactions(history ? history.entries.slice(0, 10) : []);
      },
      () => {
        if (!mounted.current) return;
        setTransactionsFailed(true);
        setTransactions([]);
      },
    );
    void Promise.all([loadSnapshot(), transactionsRead]).then(() => {
      if (mounted.current) setLoading(false);
    });
    return () => {
      mounted.current = false;
    };
  }, [loadSnapshot]);

  const reload = useCallback(() => void loadSnapshot(), [loadSnapshot]);
  const chartShown = usePaintedSince(snapshot !== null);
  useRefreshCadence(syncFrequency, reload);
  useManualRefresh(reload);

  if (loading && !snapshot) {
    return <Spinner className="flex h-full items-center justify-center" />;
  }

  const billing = snapshot?.billing;
  const month = billing?.month ?? emptyBillingSummary();
  const today = billing?.today ?? emptyBillingSummary();
  const total = billing?.total ?? emptyBillingSummary();
  const environment = snapshot?.environment ?? {
    energyKwh: 0,
    co2Kg: 0,
    waterLiters: 0,
    gpuHours: 0,
    datacenterAreaM2: 0,
  };
  const degraded = snapshot?.degraded ?? false;
  const withoutProxy = month.customerChargeUsd + month.grossSavingsUsd;
  const withProxy = month.customerChargeUsd;
  const max = Math.max(withoutProxy, withProxy, 0.000001);
  const points = chartPoints(snapshot);
  const alert = lowBalanceAlert(balance, apiMode, useProxy, lowBalanceCriticalUsd);
  const subLine = balanceSubLine(balance, usdToNokRate, code, language);
  const keyCount = snapshot?.apiKeyCount ?? null;
  const colours = chartTheme(theme);
  const openBuy = (reason?: 'lowBalance') => useSettingsStore.getState().setShowBuyCreditsModal(true, reason);

  return (
    <ScreenFrame width="max-w-6xl">
      <ScreenTitle
        uppercase
        title={t('dashboard.title')}
        intro={dashboardSubtitle(userName, snapshot, (n) =>
          t(n === 1 ? 'dashboard.employeeOne' : 'dashboard.employeeMany'),
        )}
        introTestId="dashboard-subtitle"
      />

      {error && (
        <p
          role="alert"
          className="rounded-md border border-corvina-warning/40 bg-corvina-warning/10 p-3 text-sm text-corvina-warning"
        >
          {t('dashboard.fetchError')} {error}
        </p>
      )}

      {alert && (
        <section
          data-testid="dashboard-low-balance"
          className={`flex flex-col gap-3 rounded-lg border-2 p-4 ${alert === 'empty' ? 'border-corvina-danger bg-corvina-danger/10 text-corvina-danger' : 'border-corvina-warning bg-corvina-warning/10 text-corvina-warning'}`}
        >
          <div className="flex items-start gap-3">
            <TriangleExclamationPoint size={24} />
            <div>
              <div className="font-semibold">
                {t(alert === 'empty' ? 'creditBalancePage.emptyAlertTitle' : 'creditBalancePage.criticalAlertTitle')}
              </div>
              <p className="text-sm">
                {t(alert === 'empty' ? 'creditBalancePage.emptyAlertBody' : 'creditBalancePage.criticalAlertBody')}
              </p>
            </div>
          </div>
          <button
            type="button"
            className={`flex w-full items-center justify-center gap-2 rounded-md px-3 py-2 text-sm font-medium text-white ${alert === 'empty' ? 'bg-corvina-danger' : 'bg-corvina-warning'}`}
            onClick={() => openBuy('lowBalance')}
          >
            <Wallet size={14} />
            {t('creditBalancePage.buyNowCta')}
          </button>
        </section>
      )}

      <div className="grid grid-cols-1 gap-4 md:grid-cols-3">
        <DashboardStatCard
          label={t('dashboard.balance')}
          value={formatCostPrecise(balance)}
          sub={subLine ?? undefined}
          footnote={firstPurchaseAt === null && balance > 0 ? t('dashboard.balanceFreeBonus') : undefined}
        />
        <DashboardStatCard
          label={t('dashboard.apiKeys')}
          value={keyCount === null ? '—' : String(keyCount)}
          footnote={keyCount === null ? t('dashboard.apiKeysHidden') : undefined}
        />
        <DashboardStatCard
          label={t('dashboard.savings')}
          value={degraded ? '—' : `${month.savingsPct}%`}
          footnote={t('dashboard.savingsThisMonth')}
        />
      </div>
      <div className="flex justify-end">
        <button type="button" className="text-sm text-corvina-accent underline" onClick={() => openBuy()}>
          {t('dashboard.buyCredits')}
        </button>
      </div>

      {degraded ? (
        <p
          role="alert"
          data-testid="dashboard-degraded"
          className="rounded-md border border-corvina-warning/40 bg-corvina-warning/10 p-4 text-sm text-corvina-warning"
        >
          {t('dashboard.figuresUnavailable')}
        </p>
      ) : (
        <>
          <section className={card}>
            <h2 className="flex items-center gap-2 font-semibold">
              <Calendar size={16} className="text-corvina-accent" />
              {t('dashboard.usageLast30Days')}
            </h2>
            {points.length === 0 ? (
              <p className={`mt-2 text-sm ${muted}`}>{t('dashboard.noUsageYet')}</p>
            ) : (
              <div className="mt-2 h-[180px] w-full" data-testid="dashboard-chart">
                {chartShown && (
                  <ResponsiveContainer width="100%" height={180}>
                    <BarChart data={points}>
                      <CartesianGrid strokeDasharray="3 3" stroke={colours.grid} />
                      <XAxis dataKey="label" tick={{ fontSize: 10, fill: colours.axis }} stroke={colours.axis} />
                      <YAxis
                        tick={{ fontSize: 10, fill: colours.axis }}
                        stroke={colours.axis}
                        tickFormatter={(value: number) => value.toExponential(0)}
                      />
                      <Tooltip
                        {...tooltipStyle(colours)}
                        formatter={(value) => [`${Number(value).toFixed(8)} USD`, 'USD']}
                      />
                      <Bar dataKey="value" name="USD" fill={SERIES.savings} radius={[2, 2, 0, 0]} />
                    </BarChart>
                  </ResponsiveContainer>
                )}
              </div>
            )}
          </section>

          <h2 className="flex items-center gap-2 font-semibold">
            <TrendingUp size={16} className="text-corvina-accent" />
            {t('dashboard.yourSavingsSection')}
          </h2>
          <div className="grid grid-cols-2 gap-4 lg:grid-cols-4" data-testid="dashboard-savings">
            <SavingsStatCard
              label={t('dashboard.savedToday')}
              value={formatCostPrecise(today.customerSavingsUsd)}
              trendPct={today.savingsPct !== 0 ? today.savingsPct : undefined}
            />
            <SavingsStatCard
              label={t('dashboard.savedThisMonth')}
              value={formatCostPrecise(month.customerSavingsUsd)}
            />
            <SavingsStatCard label={t('dashboard.savedTotal')} value={formatCostPrecise(total.customerSavingsUsd)} />
            <SavingsStatCard
              label={t('dashboard.tokensThisMonth')}
              value={formatCompactCount(month.tokensUsed)}
              color="text-corvina-light-text dark:text-corvina-dark-text"
            />
          </div>

          <section className={card}>
            <h2 className="font-semibold">{t('dashboard.costComparison')}</h2>
            <div className="mt-3 flex flex-col gap-3">
              <CostComparisonBar
                label={t('dashboard.withoutTamrik')}
                value={withoutProxy}
                max={max}
                formatCostPrecise={formatCostPrecise}
                perMonthShort={t('dashboard.perMonthShort')}
                color="bg-gradient-to-r from-red-500 to-red-700"
              />
              <CostComparisonBar
                label={t('dashboard.withTamrik')}
                value={withProxy}
                max={max}
                formatCostPrecise={formatCostPrecise}
                perMonthShort={t('dashboard.perMonthShort')}
                color="bg-gradient-to-r from-emerald-500 to-emerald-700"
                savingsPct={month.savingsPct}
              />
            </div>
          </section>

          <h2 className="font-semibold">{t('dashboard.environmentImpact')}</h2>
          <div className="grid grid-cols-2 gap-3 md:grid-cols-3 lg:grid-cols-5" data-testid="dashboard-environment">
            <EnvironmentTile
              icon={Zap}
              figure={environment.energyKwh}
              unit="kWh"
              label={t('dashboard.energySaved')}
              color="emerald"
            />
            <EnvironmentTile
              icon={Cloud}
              figure={environment.co2Kg}
              unit="kg"
              label={t('dashboard.co2Avoided')}
              color="sky"
            />
            <EnvironmentTile
              icon={Droplets}
              figure={environment.waterLiters}
              unit="L"
              label={t('dashboard.waterSaved')}
              color="cyan"
            />
            <EnvironmentTile
              icon={Cpu}
              figure={environment.gpuHours}
              unit="h"
              label={t('dashboard.gpuHoursSaved')}
              color="violet"
            />
            <EnvironmentTile
              icon={Expand}
              figure={environment.datacenterAreaM2}
              unit="m²"
              label={t('dashboard.datacenterArea')}
              color="rose"
            />
          </div>

          <section className={card}>
            <h2 className="font-semibold">{t('dashboard.spendOverview')}</h2>
            <div className="mt-2 grid grid-cols-2 gap-4 text-sm">
              <div>
                <div className={muted}>{t('dashboard.tokensToday')}</div>
                <div className="font-mono">{formatCompactCount(today.tokensUsed)} tokens</div>
                <div className="font-mono text-corvina-accent">{formatCostPrecise(today.customerSavingsUsd)}</div>
              </div>
              <div>
                <div className={muted}>{t('dashboard.thisMonth')}</div>
                <div className="font-mono">
                  {formatCompactCount(month.tokensUsed)} tokens · {month.savingsPct}% {t('dashboard.savedSuffix')}
                </div>
                <div className="font-mono text-corvina-success">
                  {formatCostPrecise(month.customerSavingsUsd)} {t('dashboard.savedSuffix')}
                </div>
              </div>
            </div>
          </section>
        </>
      )}

      <section className={card}>
        <h2 className="font-semibold">{t('dashboard.recentTransactions')}</h2>
        {transactionsFailed ? (
          <p className="mt-2 text-sm text-corvina-warning">{t('dashboard.transactionsFetchError')}</p>
        ) : transactions.length === 0 ? (
          <p className={`mt-2 text-sm ${muted}`}>{t('dashboard.noTransactions')}</p>
        ) : (
          <DataTable
            className="mt-2 w-full text-sm"
            testId="dashboard-transactions"
            headClassName={muted}
            columns={[
              { header: t('dashboard.txTime'), className: 'text-left font-normal' },
              { header: t('dashboard.txApp'), className: 'text-left font-normal' },
              { header: t('dashboard.txModel'), className: 'text-left font-normal' },
              { header: t('dashboard.txTokens'), className: 'text-right font-normal' },
              { header: t('dashboard.txCompr'), className: 'text-right font-normal' },
              { header: t('dashboard.txCharge'), className: 'text-right font-normal' },
            ]}
            rows={transactions.map(transactionRow)}
            rowKey={(_, index) => index}
            cells={(row) => (
              <>
                <td className="font-mono">{row.time}</td>
                <td>kvx</td>
                <td>{row.model}</td>
                <td className="text-right font-mono">{row.tokens}</td>
                <td className="text-right font-mono text-corvina-accent">{row.compressionPct}%</td>
                <td className="text-right font-mono">{formatCostPrecise(row.chargeUsd)}</td>
              </>
            )}
          />
        )}
      </section>
    </ScreenFrame>
  );
}

export function DashboardStatCard(props: { label: string; value: string; sub?: string; footnote?: string }) {
  return (
    <section className={card}>
      <div className={`text-xs tracking-widest uppercase ${muted}`}>{props.label}</div>
      <div className="mt-1 font-mono text-3xl font-bold text-corvina-accent">{props.value}</div>
      {props.sub && <div className={`text-xs ${muted}`}>{props.sub}</div>}
      {props.footnote && <div className={`mt-1 text-xs ${muted}`}>{props.footnote}</div>}
    </section>
  );
}

export function SavingsStatCard(props: {
  label: string;
  value: string;
  sub?: string;
  trendPct?: number;
  color?: string;
}) {
  const up = (props.trendPct ?? 0) >= 0;
  return (
    <section className={card}>
      <div className={`font-mono text-xl font-bold ${props.color ?? 'text-corvina-success'}`}>{props.value}</div>
      {props.trendPct !== undefined && props.trendPct !== 0 && (
        <div className={`flex items-center gap-1 text-xs ${up ? 'text-corvina-success' : 'text-corvina-danger'}`}>
          {up ? <ArrowUpRight size={12} /> : <ArrowDownRight size={12} />}
          {Math.abs(props.trendPct).toFixed(0)}%
        </div>
      )}
      <div className={`text-xs ${muted}`}>{props.label}</div>
      {props.sub && <div className={`text-xs ${muted}`}>{props.sub}</div>}
    </section>
  );
}

const TILE_COLOURS: Record<string, string> = {
  emerald: 'border-emerald-500 bg-emerald-500/10 text-emerald-500',
  sky: 'border-sky-500 bg-sky-500/10 text-sky-500',
  cyan: 'border-cyan-500 bg-cyan-500/10 text-cyan-500',
  violet: 'border-violet-500 bg-violet-500/10 text-violet-500',
  rose: 'border-rose-500 bg-rose-500/10 text-rose-500',
};

export function EnvironmentTile(props: {
  icon: LucideIcon;
  figure: number;
  unit: ScaledUnit;
  label: string;
  color: string;
}) {
  const Icon = props.icon;
  const scaled = formatScaledQuantity(props.figure, props.unit);
  return (
    <section className={`rounded-lg border p-3 ${TILE_COLOURS[props.color] ?? ''}`}>
      <Icon size={14} />
      <div className="mt-1">
        <span className="text-xl font-bold">{scaled.value}</span> <span className="text-xs">{scaled.unit}</span>
      </div>
      <div className={`text-xs ${muted}`}>{props.label}</div>
    </section>
  );
}

export function CostComparisonBar(props: {
  label: string;
  value: number;
  max: number;
  formatCostPrecise: (usd: number) => string;
  perMonthShort: string;
  color: string;
  savingsPct?: number;
}) {
  const width = props.max > 0 ? Math.max(2, (props.value / props.max) * 100) : 0;
  return (
    <div>
      <div className="text-sm">{props.label}</div>
      <div className="flex items-center gap-2">
        <div className="relative h-7 flex-1 overflow-hidden rounded-md bg-black/10 dark:bg-white/10">
          <div className={`h-full transition-all duration-300 ${props.color}`} style={{ width: `${width}%` }} />
          <span className="absolute inset-y-0 left-2 flex items-center font-mono text-xs text-white [text-shadow:0_1px_2px_rgba(0,0,0,0.6)]">
            {props.formatCostPrecise(props.value)}/{props.perMonthShort}
          </span>
        </div>
        {props.savingsPct !== undefined && props.savingsPct > 0 && (
          <span className="font-mono text-sm text-corvina-success">-{props.savingsPct.toFixed(0)}%</span>
        )}
      </div>
    </div>
  );
}
