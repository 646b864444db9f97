// The credit balance page (route /credit-balance): the balance and its level, buying, refunds,
// automatic top-up, and a summary of the account's whole usage history.
import { Check, RefreshCw, TrendingDown, TriangleExclamationPoint, Wallet } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useCurrencyFormatter } from '../foundation/currency';
import { useTranslation } from '../foundation/i18n';
import { applyProfileFigures, fetchProfile } from '../account';
import { useChatStore } from '../foundation/chatStore';
import { getBillingHistory, type BillingHistory } from './billingHistory';
import { HonestSplitExplainer } from '../account/HonestSplitExplainer';
import { loadTotalTokensUsed } from '../foundation/persistence';
import { useRefreshCadence } from '../foundation/refreshCadence';
import { useSettingsStore } from '../foundation/settingsStore';
import { openTamrikUserLink, TAMRIK_PATHS } from '../foundation/urls';
import { AutoTopupSettings } from './AutoTopupSettings';
import { useBillingSettings } from './billingSettings';
import { balanceBarPercent, balanceStatusKey, pageBalanceLevel, usageFigures, utcToday } from './creditBalance';
import { RefundButton } from './RefundButton';
import { ScreenFrame } from '../foundation/view/ScreenFrame';

const LEVEL_TEXT = { critical: 'text-corvina-danger', low: 'text-corvina-warning', normal: 'text-corvina-success' };
const LEVEL_BAR = { critical: 'bg-corvina-danger', low: 'bg-corvina-warning', normal: 'bg-corvina-success' };

const openBuyCredits = () => useSettingsStore.getState().setShowBuyCreditsModal(true, 'userInitiated');

export function CreditBalanceView() {
  const { t, language } = useTranslation();
  const { formatCostPrecise } = useCurrencyFormatter();
  const balance = useSettingsStore((s) => s.creditBalance);
  const firstPurchaseAt = useSettingsStore((s) => s.firstPurchaseAt);
  const syncFrequency = useSettingsStore((s) => s.syncFrequency);
  const conversationCount = useChatStore((s) => s.conversations.length);
  const billing = useBillingSettings();

  const [refreshing, setRefreshing] = useState(false);
  const [history, setHistory] = useState<BillingHistory | null>(null);
  const [historyFailed, setHistoryFailed] = useState(false);
  const [historyLoading, setHistoryLoading] = useState(true);
  const [profileFailed, setProfileFailed] = useState(false);
  const [lastSynced, setLastSynced] = useState('');
  const [localTokens, setLocalTokens] = useState<number | null>(null);
  const mounted = useRef(true);

  const onHistory = useCallback((read: BillingHistory | null) => {
    if (!mounted.current) return;
    if (read) {
      setHistory(read);
      setHistoryFailed(false);
      setLastSynced(new Date().toISOString());
    } else {
      setHistoryFailed(true);
    }
  }, []);
  const onHistoryError = useCallback((error: unknown) => {
    console.warn('[CreditBalance] billing history fetch failed:', error);
    if (mounted.current) setHistoryFailed(true);
  }, []);
  const onHistoryDone = useCallback(() => {
    if (mounted.current) setHistoryLoading(false);
  }, []);
  // Loading starts set, so the first read, started by an effect, sets no state before its answer.
  const readHistory = useCallback(
    () =>
      Promise.resolve()
        .then(() => getBillingHistory('2020-01-01', utcToday(), 1000))
        .then(onHistory, onHistoryError)
        .finally(onHistoryDone),
    [onHistory, onHistoryError, onHistoryDone],
  );
  const loadHistory = useCallback(() => {
    setHistoryLoading(true);
    return readHistory();
  }, [readHistory]);

  useEffect(() => {
    mounted.current = true;
    void readHistory();
    fetchProfile().then(
      (profile) => {
        if (profile && mounted.current) applyProfileFigures(profile);
      },
      () => {},
    );
    loadTotalTokensUsed().then(
      (total) => mounted.current && setLocalTokens(total),
      () => {},
    );
    return () => {
      mounted.current = false;
    };
  }, [readHistory]);

  useRefreshCadence(syncFrequency, () => void loadHistory());

  const refresh = async () => {
    setRefreshing(true);
    setProfileFailed(false);
    const profileRead = fetchProfile().then(
      (profile) => {
        if (!mounted.current) return;
        if (profile) applyProfileFigures(profile);
        else setProfileFailed(true);
      },
      (error: unknown) => {
        console.warn('[CreditBalance] profile refresh failed:', error);
        if (mounted.current) setProfileFailed(true);
      },
    );
    await Promise.all([profileRead, loadHistory()]);
    if (mounted.current) setRefreshing(false);
  };

  const level = pageBalanceLevel(balance, billing);
  useEffect(() => {
    if (balance < 0) {
      console.warn(`[CreditBalanceView] negative balance ${balance} — Quarn/Brenna reconciliation may have lagged`);
    }
  }, [balance]);

  const figures = usageFigures(history, conversationCount, localTokens);
  const locale = language === 'nb' ? 'nb-NO' : 'en-US';
  const dash = '—';
  const muted = 'text-corvina-light-muted dark:text-corvina-dark-muted';
  const card = 'rounded-lg border border-corvina-light-border p-4 dark:border-corvina-dark-border';
  const empty = balance <= 0;

  let usageStatus = null;
  if (!history && historyFailed)
    usageStatus = <span className="text-corvina-warning">{t('creditBalancePage.localCache')}</span>;
  else if (!history && historyLoading)
    usageStatus = <span className={muted}>{t('creditBalancePage.loadingUsage')}</span>;
  else if (history && lastSynced) {
    usageStatus = (
      <span className={muted}>
        {t('profile.lastSynced')}: {new Date(lastSynced).toLocaleTimeString(locale)}
      </span>
    );
  }

  return (
    <ScreenFrame width="max-w-3xl">
      <header className="flex items-center gap-3">
        <Wallet size={22} className="text-corvina-accent" />
        <h1 className="flex-1 text-xl font-semibold">{t('creditBalancePage.title')}</h1>
        <button
          type="button"
          title={t('creditBalancePage.refreshBalance')}
          aria-label={t('creditBalancePage.refreshBalance')}
          disabled={refreshing}
          className="rounded-md p-2 hover:bg-black/5 disabled:opacity-50 dark:hover:bg-white/10"
          onClick={() => void refresh()}
        >
          <RefreshCw size={16} className={refreshing ? 'animate-spin' : ''} />
        </button>
      </header>

      {profileFailed && (
        <p
          role="alert"
          className="rounded-md border border-corvina-warning/40 bg-corvina-warning/10 p-3 text-sm text-corvina-warning"
        >
          {t('creditBalancePage.profileError')}
        </p>
      )}

      <section className={card}>
        <div className={`text-sm ${muted}`}>{t('creditBalancePage.currentBalance')}</div>
        <div data-testid="credit-balance-amount" className={`mt-1 font-mono text-3xl ${LEVEL_TEXT[level]}`}>
          {formatCostPrecise(balance)}
        </div>
        <div className="mt-3 h-1.5 w-full overflow-hidden rounded-full bg-black/10 dark:bg-white/10">
          <div
            data-testid="credit-balance-bar"
            className={`h-full ${LEVEL_BAR[level]}`}
            style={{ width: `${balanceBarPercent(balance)}%` }}
          />
        </div>
        <div data-testid="credit-balance-status" className="mt-2 flex items-center gap-2 text-sm">
          {level === 'normal' ? (
            <Check size={14} className="text-corvina-success" />
          ) : (
            <TriangleExclamationPoint size={14} className={LEVEL_TEXT[level]} />
          )}
          <span className={level === 'normal' ? muted : LEVEL_TEXT[level]}>{t(balanceStatusKey(balance, level))}</span>
        </div>
      </section>

      {level === 'critical' && (
        <section
          role="alert"
          data-testid="credit-balance-alert"
          className={`flex flex-col gap-3 rounded-lg border p-4 ${empty ? 'border-corvina-danger/50 bg-corvina-danger/10' : 'border-corvina-warning/50 bg-corvina-warning/10'}`}
        >
          <div className="flex items-start gap-3">
            <TriangleExclamationPoint size={28} className={empty ? 'text-corvina-danger' : 'text-corvina-warning'} />
            <div>
              <div className={`font-semibold ${empty ? 'text-corvina-danger' : 'text-corvina-warning'}`}>
                {t(empty ? 'creditBalancePage.emptyAlertTitle' : 'creditBalancePage.criticalAlertTitle')}
              </div>
              <p className="text-sm">
                {t(empty ? 'creditBalancePage.emptyAlertBody' : 'creditBalancePage.criticalAlertBody')}
              </p>
            </div>
          </div>
          <button
            type="button"
            className={`w-full rounded-md px-3 py-2 text-sm font-medium text-white ${empty ? 'bg-corvina-danger' : 'bg-corvina-warning'}`}
            onClick={openBuyCredits}
          >
            {t('creditBalancePage.buyNowCta')}
          </button>
        </section>
      )}

      {firstPurchaseAt === null && balance > 0 && (
        <p className="rounded-md border border-corvina-success/40 bg-corvina-success/10 p-3 text-sm text-corvina-success">
          {t('buyCredits.loseBonusWarning').replace('{amount}', formatCostPrecise(balance))}
        </p>
      )}

      <div className="flex flex-wrap gap-2">
        <button
          type="button"
          className="rounded-md bg-corvina-accent px-3 py-1.5 text-sm font-medium text-white"
          onClick={openBuyCredits}
        >
          {t('creditBalancePage.buyCredits')}
        </button>
        <button
          type="button"
          className="rounded-md border border-corvina-light-border px-3 py-1.5 text-sm dark:border-corvina-dark-border"
          onClick={() => void openTamrikUserLink(TAMRIK_PATHS.dashboard)}
        >
          {t('creditBalancePage.openDashboard')}
        </button>
        <RefundButton />
      </div>

      <AutoTopupSettings />
      <HonestSplitExplainer variant="compact" />

      <section className={card} data-testid="usage-summary">
        <div className="flex items-center gap-2">
          <TrendingDown size={16} className="text-corvina-accent" />
          <h2 className="flex-1 font-semibold">{t('creditBalancePage.usageSummary')}</h2>
          <span className="text-xs">{usageStatus}</span>
        </div>
        {!history && historyFailed && (
          <p className="mt-1 text-xs text-corvina-warning">{t('creditBalancePage.usageError')}</p>
        )}
        {figures.requestCount > 0 ? (
          <dl className="mt-3 grid grid-cols-3 gap-3">
            <Figure label={t('creditBalancePage.totalSpent')}>
              {figures.totalSpentUsd === null ? dash : formatCostPrecise(figures.totalSpentUsd)}
            </Figure>
            <Figure label={t('creditBalancePage.totalTokensUsed')}>
              {figures.tokensUsed === null ? dash : figures.tokensUsed.toLocaleString(locale)}
            </Figure>
            <Figure label={t('creditBalancePage.avgCostPerChat')}>
              {figures.avgCostUsd === null ? dash : formatCostPrecise(figures.avgCostUsd)}
            </Figure>
          </dl>
        ) : (
          <p className={`mt-3 text-sm ${muted}`}>{t('creditBalancePage.noUsageData')}</p>
        )}
      </section>

      <p className={`text-xs ${muted}`}>{t('creditBalancePage.creditsExplain')}</p>
      <p className={`text-xs ${muted}`}>{t('creditBalancePage.syncStatus')}</p>
    </ScreenFrame>
  );
}

function Figure(props: { label: string; children: ReactNode }) {
  return (
    <div>
      <dt className="text-xs text-corvina-light-muted dark:text-corvina-dark-muted">{props.label}</dt>
      <dd className="font-mono text-sm">{props.children}</dd>
    </div>
  );
}
