// Keeping account figures fresh: reloads on the user's refresh cadence, and on the title bar's signal.
import { useEffect, useLayoutEffect, useRef } from 'react';
import type { SyncFrequency } from './settingsStore';

export const MANUAL_REFRESH_EVENT = 'kvx:manual-refresh';

const HOUR_MS = 3_600_000;
const DAY_MS = 86_400_000;

// The least time between two focus reloads, and the timer period (none for live and manual).
const CADENCE: Record<SyncFrequency, { focusAfterMs: number | null; periodMs: number | null }> = {
  live: { focusAfterMs: 0, periodMs: null },
  hourly: { focusAfterMs: HOUR_MS, periodMs: HOUR_MS },
  daily: { focusAfterMs: DAY_MS, periodMs: DAY_MS },
  manual: { focusAfterMs: null, periodMs: null },
};

// Reloads on window focus and on a timer as the cadence says; never on the first drawing.
export function useRefreshCadence(cadence: SyncFrequency, reload: () => void): void {
  const latest = useRef(reload);
  // Kept current after each commit (a ref is not written while rendering), before any timer or focus can fire.
  useLayoutEffect(() => {
    latest.current = reload;
  });

  useEffect(() => {
    const rule = CADENCE[cadence] ?? CADENCE.manual;
    if (rule.focusAfterMs === null) return;
    const focusAfterMs = rule.focusAfterMs;
    let last = Date.now();
    const onFocus = () => {
      if (Date.now() - last < focusAfterMs) return;
      last = Date.now();
      latest.current();
    };
    window.addEventListener('focus', onFocus);
    // Timer reloads leave the focus clock alone.
    const timer = rule.periodMs === null ? null : setInterval(() => latest.current(), rule.periodMs);
    return () => {
      window.removeEventListener('focus', onFocus);
      if (timer !== null) clearInterval(timer);
    };
  }, [cadence]);
}

// Reloads on every manual-refresh signal of this window while the view is shown.
export function useManualRefresh(reload: () => void): void {
  useEffect(() => {
    const onRefresh = () => reload();
    window.addEventListener(MANUAL_REFRESH_EVENT, onRefresh);
    return () => window.removeEventListener(MANUAL_REFRESH_EVENT, onRefresh);
  }, [reload]);
}

// Tells every listening view of this window to reload now; the listeners run before it returns.
export function triggerManualRefresh(): void {
  window.dispatchEvent(new Event(MANUAL_REFRESH_EVENT));
}
