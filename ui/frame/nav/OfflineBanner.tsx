// Checks the account service every 30 s, on focus and when the network returns; keeps the reachability
// flag that the footer shows, and tells the user when the connection is lost and when it is back.
import { CheckCircle2, WifiOff } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from '../../foundation/i18n';
import { useSettingsStore } from '../../foundation/settingsStore';
import { healthAddress, probeHealth, StatusSequence, type Reachability } from './connectivity';

const RECONNECTED_NOTICE_MS = 4000;
const CHECK_INTERVAL_MS = 30_000;

type Shown = Reachability | 'checking';

export function OfflineBanner() {
  const { t } = useTranslation();
  const authUrl = useSettingsStore((s) => s.authUrl);
  const initial: Reachability = navigator.onLine ? 'online' : 'offline';
  const [shown, setShown] = useState<Shown>(initial);
  const [reconnected, setReconnected] = useState(false);
  const applied = useRef<Reachability>(initial);
  const sequence = useRef(new StatusSequence());

  useEffect(() => {
    let hideTimer: ReturnType<typeof setTimeout> | null = null;
    const setStatus = (next: Reachability) => {
      const previous = applied.current;
      applied.current = next;
      setShown(next);
      useSettingsStore.getState().setQuarnReachable(next === 'online');
      if (previous === 'offline' && next === 'online') {
        setReconnected(true);
        if (hideTimer) clearTimeout(hideTimer);
        hideTimer = setTimeout(() => setReconnected(false), RECONNECTED_NOTICE_MS);
      }
    };
    const settle = (seq: number, next: Reachability) => {
      if (sequence.current.accept(seq)) setStatus(next);
    };
    const check = () => {
      const seq = sequence.current.next();
      if (!navigator.onLine) {
        settle(seq, 'offline');
        return;
      }
      setShown((current) => (current === 'online' ? current : 'checking'));
      void probeHealth(healthAddress(authUrl)).then((answer) => settle(seq, answer));
    };
    const onOffline = () => settle(sequence.current.next(), 'offline');
    window.addEventListener('online', check);
    window.addEventListener('offline', onOffline);
    window.addEventListener('focus', check);
    const interval = setInterval(check, CHECK_INTERVAL_MS);
    check();
    return () => {
      window.removeEventListener('online', check);
      window.removeEventListener('offline', onOffline);
      window.removeEventListener('focus', check);
      clearInterval(interval);
      if (hideTimer) clearTimeout(hideTimer);
    };
  }, [authUrl]);

  if (shown === 'offline') {
    return (
      <div
        role="status"
        className="fixed left-1/2 top-2 z-50 flex -translate-x-1/2 items-center gap-3 rounded-lg border border-corvina-warning bg-corvina-light-bg px-4 py-2 text-sm shadow-lg dark:bg-corvina-dark-surface"
      >
        <WifiOff size={16} className="text-corvina-warning" />
        <div>
          <div className="font-semibold text-corvina-warning">{t('offline.bannerTitle')}</div>
          <div className="text-xs text-corvina-light-muted dark:text-corvina-dark-muted">
            {t('offline.bannerSubtitle')}
          </div>
        </div>
      </div>
    );
  }
  if (reconnected) {
    return (
      <div
        role="status"
        className="fixed left-1/2 top-2 z-50 flex -translate-x-1/2 items-center gap-3 rounded-lg border border-corvina-success bg-corvina-light-bg px-4 py-2 text-sm shadow-lg dark:bg-corvina-dark-surface"
      >
        <CheckCircle2 size={16} className="text-corvina-success" />
        <div>
          <div className="font-semibold text-corvina-success">{t('offline.reconnectedTitle')}</div>
          <div className="text-xs text-corvina-light-muted dark:text-corvina-dark-muted">
            {t('offline.reconnectedSubtitle')}
          </div>
        </div>
      </div>
    );
  }
  return null;
}
