// The frameless window's own title bar: product mark, back, drag region, balance chip, shortcuts for
// help, logout, theme, language and currency, and the window buttons.
import { ArrowLeft, CircleHelp, LogOut, Minus, Moon, RefreshCw, Square, Sun, Wallet, X } from 'lucide-react';
import { useCallback, useState } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { useCurrencyFormatter } from '../../foundation/currency';
import { fetchExchangeRates } from '../../foundation/exchangeRates';
import { useTranslation } from '../../foundation/i18n';
import { fetchProfile, useRequestLogout } from '../../account';
import { useBillingSettings } from '../../billing';
import { triggerManualRefresh, useRefreshCadence } from '../../foundation/refreshCadence';
import { useSettingsStore, type CurrencyChoice } from '../../foundation/settingsStore';
import { useHelpStore } from '../help/helpStore';
import { balanceTone } from './balance';
import { startWindowDrag, windowAction } from './windowAction';

const TONE_CLASS = { danger: 'text-corvina-danger', warning: 'text-corvina-warning', success: 'text-corvina-success' };
const CURRENCIES: CurrencyChoice[] = ['nok', 'usd', 'sek', 'dkk', 'eur'];

const iconButton =
  'flex h-7 w-7 items-center justify-center rounded text-corvina-light-muted hover:bg-corvina-light-surface hover:text-corvina-light-text dark:text-corvina-dark-muted dark:hover:bg-corvina-dark-surface dark:hover:text-corvina-dark-text';

// Goes back one step, or to the chat when this window has no history to go back to.
export function useGoBack(): () => void {
  const navigate = useNavigate();
  return useCallback(() => {
    if (window.history.length > 1) navigate(-1);
    else navigate('/chat');
  }, [navigate]);
}

function useAccountRefresh() {
  const [refreshing, setRefreshing] = useState(false);
  const [failed, setFailed] = useState(false);
  const refresh = useCallback(async () => {
    const store = useSettingsStore.getState();
    if (!store.isConnectedToTamrik) return;
    setRefreshing(true);
    try {
      const profile = await fetchProfile();
      if (profile) {
        store.setCreditBalance(profile.creditBalance);
        store.setBonusAndTotalAvailable(
          profile.bonusRemainingUsd ?? 0,
          profile.totalAvailableUsd ?? profile.creditBalance,
        );
        store.setFirstPurchaseAt(profile.firstPurchaseAt ?? null);
        if (profile.usdToNokRate !== undefined) store.setUsdToNokRate(profile.usdToNokRate);
        else void fetchExchangeRates().catch(() => {});
        if (profile.email) store.setUserEmail(profile.email);
        if (profile.name) store.setUserName(profile.name);
        store.setEnterpriseDiscount(
          profile.enterpriseDiscountPct ?? null,
          profile.enterpriseDiscountReason ?? null,
          profile.enterpriseDiscountSetAt ?? null,
        );
        setFailed(false);
      } else {
        setFailed(true);
      }
      triggerManualRefresh();
    } catch {
      setFailed(true);
    } finally {
      setRefreshing(false);
    }
  }, []);
  return { refreshing, failed, refresh };
}

export function TitleBar() {
  const { t, language } = useTranslation();
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const goBack = useGoBack();
  const theme = useSettingsStore((s) => s.theme);
  const creditBalance = useSettingsStore((s) => s.creditBalance);
  const totalAvailableUsd = useSettingsStore((s) => s.totalAvailableUsd);
  const signedIn = useSettingsStore((s) => s.isConnectedToTamrik);
  const syncFrequency = useSettingsStore((s) => s.syncFrequency);
  const billing = useBillingSettings();
  const formatter = useCurrencyFormatter();
  const requestLogout = useRequestLogout();
  const toggleHelp = useHelpStore((s) => s.toggleHelp);
  const { refreshing, failed, refresh } = useAccountRefresh();
  useRefreshCadence(syncFrequency, () => void refresh());

  const tone = balanceTone(creditBalance, totalAvailableUsd, billing.lowBalanceCriticalUsd, billing.lowBalanceWarnUsd);
  const store = useSettingsStore.getState;

  return (
    <header className="flex h-10 shrink-0 select-none items-center gap-2 border-b border-corvina-light-border bg-corvina-light-surface px-2 text-corvina-light-text dark:border-corvina-dark-border dark:bg-corvina-dark-surface dark:text-corvina-dark-text">
      <div className="flex items-center gap-2" data-drag-region onMouseDown={startWindowDrag}>
        <div className="flex h-6 w-6 items-center justify-center rounded bg-corvina-accent text-xs font-bold text-white">
          C
        </div>
        <span className="text-sm font-semibold">Corvina</span>
      </div>
      {pathname !== '/chat' && (
        <button
          type="button"
          className={iconButton}
          title={t('common.back')}
          aria-label={t('common.back')}
          onClick={goBack}
        >
          <ArrowLeft size={16} />
        </button>
      )}
      <div className="h-full flex-1" data-drag-region data-testid="drag-region" onMouseDown={startWindowDrag} />
      <div className="flex items-center overflow-hidden rounded border border-corvina-light-border text-xs dark:border-corvina-dark-border">
        <button
          type="button"
          className="flex items-center gap-1 px-2 py-1 hover:bg-corvina-light-bg dark:hover:bg-corvina-dark-bg"
          title={t('titleBar.balanceTooltip')}
          data-testid="balance-button"
          onClick={() => (pathname === '/credit-balance' ? goBack() : navigate('/credit-balance'))}
        >
          <span className="text-corvina-light-muted dark:text-corvina-dark-muted">{t('titleBar.balanceLabel')}:</span>
          <Wallet size={14} className={TONE_CLASS[tone]} />
          <span className={`font-mono ${TONE_CLASS[tone]}`} data-tone={tone}>
            {formatter.formatCostPrecise(creditBalance)}
          </span>
          {failed && (
            <span
              className="text-corvina-warning"
              title={t('titleBar.balanceRefreshFailed')}
              data-testid="refresh-failed"
            >
              !
            </span>
          )}
        </button>
        <button
          type="button"
          className="border-l border-corvina-light-border px-1.5 py-1 disabled:opacity-40 dark:border-corvina-dark-border"
          title={t('titleBar.balanceRefresh')}
          aria-label={t('titleBar.balanceRefresh')}
          disabled={refreshing || !signedIn}
          onClick={(event) => {
            event.stopPropagation();
            void refresh();
          }}
        >
          <RefreshCw size={13} className={refreshing ? 'animate-spin' : undefined} />
        </button>
      </div>
      <span
        className="hidden text-[11px] text-corvina-light-muted lg:inline dark:text-corvina-dark-muted"
        data-drag-region
        onMouseDown={startWindowDrag}
      >
        {t('common.copyright')}
      </span>
      <button
        type="button"
        className={iconButton}
        title={t('pageHelp.buttonTooltip')}
        aria-label={t('pageHelp.buttonTooltip')}
        onClick={toggleHelp}
      >
        <CircleHelp size={16} />
      </button>
      <button
        type="button"
        className={iconButton}
        title={t('nav.logout')}
        aria-label={t('nav.logout')}
        onClick={requestLogout}
      >
        <LogOut size={16} />
      </button>
      <button
        type="button"
        className={iconButton}
        title={theme === 'dark' ? t('settings.lightMode') : t('settings.darkMode')}
        aria-label={theme === 'dark' ? t('settings.lightMode') : t('settings.darkMode')}
        onClick={() => store().toggleTheme()}
      >
        {theme === 'dark' ? <Sun size={16} /> : <Moon size={16} />}
      </button>
      <button
        type="button"
        className={`${iconButton} w-auto px-1.5 text-xs font-semibold`}
        title={language === 'en' ? t('settings.languageNb') : t('settings.languageEn')}
        onClick={() => store().setLanguage(language === 'en' ? 'nb' : 'en')}
      >
        {language === 'nb' ? 'NO' : 'EN'}
      </button>
      <select
        className="rounded border border-corvina-light-border py-0.5 pl-1 text-xs dark:border-corvina-dark-border"
        title={t('settings.currency')}
        aria-label={t('settings.currency')}
        value={formatter.code.toLowerCase()}
        onChange={(event) => store().setCurrency(event.target.value as CurrencyChoice)}
      >
        {CURRENCIES.map((code) => (
          <option key={code} value={code}>
            {code.toUpperCase()}
          </option>
        ))}
      </select>
      <div className="ml-1 flex items-center">
        <button
          type="button"
          className={iconButton}
          aria-label={t('titleBar.minimize')}
          title={t('titleBar.minimize')}
          onClick={() => void windowAction('minimize')}
        >
          <Minus size={15} />
        </button>
        <button
          type="button"
          className={iconButton}
          aria-label={t('titleBar.maximize')}
          title={t('titleBar.maximize')}
          onClick={() => void windowAction('toggleMaximize')}
        >
          <Square size={13} />
        </button>
        <button
          type="button"
          className={`${iconButton} hover:bg-corvina-danger! hover:text-white!`}
          aria-label={t('titleBar.closeWindow')}
          title={t('titleBar.closeWindow')}
          onClick={() => void windowAction('close')}
        >
          <X size={16} />
        </button>
      </div>
    </header>
  );
}
