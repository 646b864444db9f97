// The countdown strip after the proxy refused a request for going too fast.
import { TriangleExclamationPoint, X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from '../foundation/i18n';
import { useSettingsStore } from '../foundation/settingsStore';
import { rateLimitSecondsLeft } from './warnings';

export function RateLimitBanner() {
  const { t } = useTranslation();
  const info = useSettingsStore((s) => s.rateLimitInfo);
  const [secondsLeft, setSecondsLeft] = useState<number | null>(null);

  useEffect(() => {
    if (!info) return;
    const tick = () => {
      const left = rateLimitSecondsLeft(info, Date.now());
      setSecondsLeft(left);
      if (left <= 0) useSettingsStore.getState().setRateLimitInfo(null);
    };
    const first = setTimeout(tick, 0);
    const timer = setInterval(tick, 1000);
    return () => {
      clearTimeout(first);
      clearInterval(timer);
      setSecondsLeft(null);
    };
  }, [info]);

  if (!info || secondsLeft === null || secondsLeft <= 0) return null;
  return (
    <div
      role="status"
      className="flex items-center gap-3 border-b border-corvina-warning/40 bg-corvina-warning/10 px-4 py-2 text-corvina-warning"
    >
      <TriangleExclamationPoint size={18} />
      <div className="flex-1 text-sm">
        <div className="font-bold">{t('rateLimit.title')}</div>
        <div>{t('rateLimit.body').replace('{seconds}', String(secondsLeft))}</div>
      </div>
      <button
        type="button"
        aria-label={t('common.close')}
        title={t('common.close')}
        className="rounded p-1 hover:bg-black/5 dark:hover:bg-white/10"
        onClick={() => useSettingsStore.getState().setRateLimitInfo(null)}
      >
        <X size={16} />
      </button>
    </div>
  );
}
