// How many writes to the account service wait in the offline queue; a click re-arms the rows that gave
// up and sends the queue now.
import { AlertTriangle, Clock, RefreshCw } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from '../../foundation/i18n';
import { countFailedOutbox, countPendingOutbox, drainOutbox, rearmFailedOutbox } from '../../foundation/outbox';

const POLL_MS = 5000;

// Both counts together; null when they cannot be read.
async function readCounts(): Promise<{ pending: number; failed: number } | null> {
  try {
    const [pending, failed] = await Promise.all([countPendingOutbox(), countFailedOutbox()]);
    return { pending, failed };
  } catch {
    return null;
  }
}

export function OutboxStatusBadge({ collapsed }: { collapsed: boolean }) {
  const { t } = useTranslation();
  const [counts, setCounts] = useState({ pending: 0, failed: 0 });
  const [draining, setDraining] = useState(false);
  const drainingRef = useRef(false);

  // A failed count leaves the badge with its last counts.
  const recount = useCallback(
    () =>
      readCounts().then((next) => {
        if (next) setCounts(next);
      }),
    [],
  );

  useEffect(() => {
    let shown = true;
    const poll = () =>
      void readCounts().then((next) => {
        if (shown && next) setCounts(next);
      });
    poll();
    const timer = setInterval(poll, POLL_MS);
    return () => {
      shown = false;
      clearInterval(timer);
    };
  }, []);

  const drain = async () => {
    if (drainingRef.current) return;
    drainingRef.current = true;
    setDraining(true);
    try {
      await rearmFailedOutbox();
      await drainOutbox();
      await recount();
    } catch {
      // The next poll shows what is left.
    } finally {
      drainingRef.current = false;
      setDraining(false);
    }
  };

  if (counts.pending === 0 && counts.failed === 0) return null;
  const failed = counts.failed > 0;
  const text = failed
    ? t('outbox.failedCount').replace('{n}', String(counts.failed))
    : t('outbox.pendingCount').replace('{n}', String(counts.pending));
  const tooltip = failed ? t('outbox.failedTooltip') : t('outbox.pendingTooltip');
  const Icon = draining ? RefreshCw : failed ? AlertTriangle : Clock;
  return (
    <button
      type="button"
      title={tooltip}
      aria-label={collapsed ? text : undefined}
      data-testid="outbox-badge"
      data-tone={failed ? 'danger' : 'warning'}
      onClick={() => void drain()}
      className={`mx-2 flex items-center gap-2 rounded px-2 py-1 text-xs ${
        failed ? 'bg-corvina-danger/15 text-corvina-danger' : 'bg-corvina-warning/15 text-corvina-warning'
      }`}
    >
      <Icon size={14} className={draining ? 'animate-spin' : undefined} />
      {!collapsed && <span>{text}</span>}
    </button>
  );
}
