// The appearance tab of the settings page: theme, language, display currency, the quick-chat shortcut
// and the metadata box under answers. Every change takes effect at once through the settings store.
import { Moon, Sun } from 'lucide-react';
import { useTranslation } from '../../foundation/i18n';
import { useSettingsStore, type CurrencyChoice, type Language } from '../../foundation/settingsStore';
import { Switch } from './Switch';

const CURRENCY_OPTIONS: [CurrencyChoice, string][] = [
  ['auto', 'settings.currencyAuto'],
  ['nok', 'settings.currencyNok'],
  ['sek', 'settings.currencySek'],
  ['dkk', 'settings.currencyDkk'],
  ['usd', 'settings.currencyUsd'],
  ['eur', 'settings.currencyEur'],
];

const field = 'flex flex-col gap-1 text-sm';
const select = 'rounded border border-corvina-light-border py-1 pl-2 dark:border-corvina-dark-border';

export function AppearanceSettings() {
  const { t } = useTranslation();
  const theme = useSettingsStore((s) => s.theme);
  const language = useSettingsStore((s) => s.language);
  const currency = useSettingsStore((s) => s.currency);
  const showSavingsBox = useSettingsStore((s) => s.showSavingsBox);
  const store = useSettingsStore.getState;

  const themeButton = (value: 'dark' | 'light', label: string, Icon: typeof Sun) => (
    <button
      type="button"
      aria-pressed={theme === value}
      onClick={() => {
        if (theme !== value) store().toggleTheme();
      }}
      className={`flex items-center gap-1 rounded border px-3 py-1 ${
        theme === value
          ? 'border-corvina-accent bg-corvina-accent/15 text-corvina-accent'
          : 'border-corvina-light-border dark:border-corvina-dark-border'
      }`}
    >
      <Icon size={14} />
      {label}
    </button>
  );

  return (
    <section className="flex max-w-3xl flex-col gap-6 p-6">
      <h2 className="text-lg font-semibold">{t('settings.menuAppearance')}</h2>
      <div className="flex flex-wrap gap-6">
        <div className={field}>
          <span>{t('settings.theme')}</span>
          <div className="flex gap-2">
            {themeButton('dark', t('settings.themeDark'), Moon)}
            {themeButton('light', t('settings.themeLight'), Sun)}
          </div>
        </div>
        <label className={field}>
          <span>{t('settings.language')}</span>
          <select
            className={select}
            aria-label={t('settings.language')}
            value={language}
            onChange={(e) => store().setLanguage(e.target.value as Language)}
          >
            <option value="en">{t('settings.languageEn')}</option>
            <option value="nb">{t('settings.languageNb')}</option>
          </select>
        </label>
        <label className={field}>
          <span>{t('settings.currency')}</span>
          <select
            className={select}
            aria-label={t('settings.currency')}
            value={currency}
            onChange={(e) => store().setCurrency(e.target.value as CurrencyChoice)}
          >
            {CURRENCY_OPTIONS.map(([value, key]) => (
              <option key={value} value={value}>
                {t(key)}
              </option>
            ))}
          </select>
        </label>
      </div>
      <p className="text-xs text-corvina-light-muted dark:text-corvina-dark-muted">{t('settings.currencyDesc')}</p>
      <div className={field}>
        <span>{t('settings.hotkey')}</span>
        <div className="flex items-center gap-2">
          <kbd className="rounded border border-corvina-light-border bg-corvina-light-surface px-2 py-0.5 font-mono text-xs dark:border-corvina-dark-border dark:bg-corvina-dark-surface">
            Alt + L
          </kbd>
          <span className="text-xs text-corvina-light-muted dark:text-corvina-dark-muted">
            {t('settings.hotkeyDesc')}
          </span>
        </div>
      </div>
      <div className="flex items-start gap-3">
        <Switch
          on={showSavingsBox}
          label={t('settings.showSavingsBox')}
          onChange={() => store().setShowSavingsBox(!showSavingsBox)}
        />
        <div className="text-sm">
          <div>{t('settings.showSavingsBox')}</div>
          <div className="text-xs text-corvina-light-muted dark:text-corvina-dark-muted">
            {t('settings.showSavingsBoxDesc')}
          </div>
        </div>
      </div>
    </section>
  );
}
