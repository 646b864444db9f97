// The dashboard snapshot of the climate and usage reports: loaded when the view opens and again on
// every manual refresh, the old one staying on screen until the new one arrives.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useManualRefresh } from '../foundation/refreshCadence';
import { getDashboardSnapshot, type DashboardSnapshot } from './dashboardService';
import { errorText } from '../foundation/errorText';

export function useReportSnapshot() {
  const [snapshot, setSnapshot] = useState<DashboardSnapshot | null>(null);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState('');
  const mounted = useRef(true);

  const load = useCallback(
    () =>
      Promise.resolve()
        .then(() => {
          if (mounted.current) setLoading(true);
          return getDashboardSnapshot();
        })
        .then(
          (read) => {
            if (!mounted.current) return;
            setSnapshot(read);
            setLoadError('');
          },
          (failure: unknown) => mounted.current && setLoadError(errorText(failure)),
        )
        .finally(() => mounted.current && setLoading(false)),
    [],
  );
  useEffect(() => {
    mounted.current = true;
    void load();
    return () => {
      mounted.current = false;
    };
  }, [load]);
  useManualRefresh(useCallback(() => void load(), [load]));

  return { snapshot, loading, loadError };
}
