// The title bar of the screens that stand without the main layout (sign-in and welcome): a drag
// area, the theme and language switches and, on the sign-in screen, the window buttons.
import type { MouseEvent } from 'react';
import { Minus, Moon, Square, Sun, X } from 'lucide-react';
import { useTranslation } from '../foundation/i18n';
import { useSettingsStore } from '../foundation/settingsStore';
import { safeWindowOp, startScreenDrag } from './screenWindow';

function startDrag(event: MouseEvent<HTMLDivElement>): void {
  if (event.button !== 0 || event.target !== event.currentTarget) return;
  startScreenDrag();
}

export function ScreenTitleBar({ windowButtons = false }: { windowButtons?: boolean }) {
  const { t, language } = useTranslation();
  const theme = useSettingsStore((s) => s.theme);
  const toggleTheme = useSettingsStore((s) => s.toggleTheme);
  const setLanguage = useSettingsStore((s) => s.setLanguage);
  const themeLabel = theme === 'dark' ? t('settings.lightMode') : t('settings.darkMode');
  const iconButton =
    'flex h-7 w-7 items-center justify-center rounded text-corvina-light-muted hover:bg-corvina-light-surface dark:text-corvina-dark-muted dark:hover:bg-corvina-dark-surface';
  return (
    <div className="flex h-9 shrink-0 items-center gap-1 border-b border-corvina-light-border px-2 dark:border-corvina-dark-border">
      <div className="h-full flex-1" onMouseDown={startDrag} data-testid="title-drag" />
      <button type="button" className={iconButton} title={themeLabel} aria-label={themeLabel} onClick={toggleTheme}>
        {theme === 'dark' ? <Sun size={14} /> : <Moon size={14} />}
      </button>
      {(['en', 'nb'] as const).map((lang) => (
        <button
          key={lang}
          type="button"
          aria-pressed={language === lang}
          onClick={() => setLanguage(lang)}
          className={`rounded px-1.5 py-0.5 text-xs font-medium ${
            language === lang ? 'text-corvina-accent' : 'text-corvina-light-muted dark:text-corvina-dark-muted'
          }`}
        >
          {lang === 'en' ? 'EN' : 'NO'}
        </button>
      ))}
      {windowButtons && (
        <>
          <button
            type="button"
            className={iconButton}
            aria-label="minimize"
            onClick={() => void safeWindowOp('minimize')}
          >
            <Minus size={14} />
          </button>
          <button
            type="button"
            className={iconButton}
            aria-label="maximize"
            onClick={() => void safeWindowOp('toggleMaximize')}
          >
            <Square size={12} />
          </button>
          <button
            type="button"
            className={`${iconButton} hover:!bg-corvina-danger hover:!text-white`}
            aria-label="close"
            onClick={() => void safeWindowOp('close')}
          >
            <X size={14} />
          </button>
        </>
      )}
    </div>
  );
}

// The product's mark: its initial on a rounded square, in the accent colour.
export function BrandMark() {
  return (
    <div className="flex h-12 w-12 items-center justify-center rounded-xl bg-corvina-accent/10">
      <svg width="26" height="26" viewBox="0 0 32 32" aria-hidden="true">
        <rect width="32" height="32" rx="8" fill="#00b4d8" fillOpacity="0.2" />
        <text x="16" y="22" textAnchor="middle" fontWeight="bold" fontSize="18" fill="#00b4d8">
          C
        </text>
      </svg>
    </div>
  );
}
