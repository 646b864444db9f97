// The frame's foot: whether the account service answers, the quick-chat shortcut and the notice line.
import { useEffect, useState } from 'react';
import { useTranslation } from '../../foundation/i18n';
import { useSettingsStore } from '../../foundation/settingsStore';

const MIN_WIDTH_PX = 768;

function useWideEnough(): boolean {
  const [wide, setWide] = useState(() => window.innerWidth >= MIN_WIDTH_PX);
  useEffect(() => {
    const onResize = () => setWide(window.innerWidth >= MIN_WIDTH_PX);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  return wide;
}

export function Footer() {
  const { t } = useTranslation();
  const reachable = useSettingsStore((s) => s.isQuarnReachable);
  if (!useWideEnough()) return null;
  return (
    <footer className="grid h-7 shrink-0 grid-cols-3 items-center border-t border-corvina-light-border px-3 text-[11px] text-corvina-light-muted dark:border-corvina-dark-border dark:text-corvina-dark-muted">
      <div className="flex items-center gap-2" data-testid="footer-status">
        {reachable ? (
          <span className="h-2 w-2 animate-pulse rounded-full bg-corvina-success shadow-[0_0_6px_var(--color-corvina-success)]" />
        ) : (
          <span className="h-2 w-2 rounded-full bg-corvina-danger shadow-[0_0_6px_var(--color-corvina-danger)]" />
        )}
        <span>{reachable ? t('footer.systemOnline') : t('footer.systemOffline')}</span>
      </div>
      <div className="flex items-center justify-center gap-2">
        <kbd className="rounded border border-corvina-light-border px-1 font-mono dark:border-corvina-dark-border">
          {t('footer.shortcutKey')}
        </kbd>
        <span>{t('footer.shortcutDesc')}</span>
      </div>
      <div className="text-right">{t('common.copyright')}</div>
    </footer>
  );
}
