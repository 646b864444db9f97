// The notifications tab of the settings page: which low-balance alerts the account service e-mails.
import { Check, Loader2 } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from '../../foundation/i18n';
import { Switch } from './Switch';
import {
  fetchNotificationPreferences,
  NOTIFICATION_DEFAULTS,
  saveNotificationPreferences,
  type NotificationPrefs,
} from './notificationPrefs';
import { Spinner } from '../../foundation/view/Spinner';
import { DataTable } from '../../foundation/view/DataTable';

const ROWS: [keyof NotificationPrefs, string, string][] = [
  ['emailWarn', 'notifications.warnTitle', 'notifications.warnThreshold'],
  ['emailCritical', 'notifications.criticalTitle', 'notifications.criticalThreshold'],
  ['emailEmpty', 'notifications.emptyTitle', 'notifications.emptyThreshold'],
  ['emailBonusHalfBurned', 'notifications.bonusHalfTitle', 'notifications.bonusHalfThreshold'],
];

const SAVED_MARK_MS = 2500;

export function NotificationPreferences() {
  const { t } = useTranslation();
  const [prefs, setPrefs] = useState<NotificationPrefs | null>(null);
  const [loading, setLoading] = useState(true);
  const [endpointMissing, setEndpointMissing] = useState(false);
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);
  const [error, setError] = useState('');
  const savedTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(() => {
    let shown = true;
    void fetchNotificationPreferences().then((record) => {
      if (!shown) return;
      setPrefs(record ?? { ...NOTIFICATION_DEFAULTS });
      setEndpointMissing(record === null);
      setLoading(false);
    });
    return () => {
      shown = false;
      if (savedTimer.current) clearTimeout(savedTimer.current);
    };
  }, []);

  if (loading || !prefs) {
    return (
      <Spinner className="flex items-center gap-2 p-6 text-sm" size={16} text={t('common.loading')} announce={false} />
    );
  }

  const save = async () => {
    setError('');
    setSaving(true);
    const ok = await saveNotificationPreferences(prefs);
    setSaving(false);
    if (ok) {
      setSaved(true);
      if (savedTimer.current) clearTimeout(savedTimer.current);
      savedTimer.current = setTimeout(() => setSaved(false), SAVED_MARK_MS);
    } else {
      setError(t('notifications.saveError'));
    }
  };

  return (
    <section className="flex max-w-3xl flex-col gap-4 p-6">
      <div>
        <h2 className="text-lg font-semibold">{t('notifications.title')}</h2>
        <p className="text-sm text-corvina-light-muted dark:text-corvina-dark-muted">{t('notifications.subtitle')}</p>
      </div>
      {endpointMissing && (
        <div
          role="alert"
          className="rounded border border-corvina-warning bg-corvina-warning/10 p-3 text-sm text-corvina-warning"
        >
          {t('notifications.endpointMissing')}
        </div>
      )}
      <DataTable
        className="w-full text-sm"
        headRowClassName="text-left text-xs text-corvina-light-muted dark:text-corvina-dark-muted"
        columns={[
          { header: t('notifications.eventCol'), className: 'py-1' },
          { header: t('notifications.thresholdCol'), className: 'py-1' },
          { header: t('notifications.emailCol'), className: 'py-1' },
        ]}
        rows={ROWS}
        rowKey={([field]) => field}
        rowClassName="border-t border-corvina-light-border dark:border-corvina-dark-border"
        cells={([field, title, threshold]) => (
          <>
            <td className="py-2">{t(title)}</td>
            <td className="py-2 font-mono text-xs">{t(threshold)}</td>
            <td className="py-2">
              <Switch
                on={prefs[field]}
                disabled={endpointMissing}
                label={t(title)}
                onChange={() => setPrefs({ ...prefs, [field]: !prefs[field] })}
              />
            </td>
          </>
        )}
      />
      <p className="text-xs text-corvina-light-muted dark:text-corvina-dark-muted">{t('notifications.antiSpamNote')}</p>
      <div className="flex items-center gap-3">
        <button
          type="button"
          disabled={saving || endpointMissing}
          onClick={() => void save()}
          className="flex items-center gap-2 rounded bg-corvina-accent px-4 py-1.5 text-sm font-medium text-white hover:bg-corvina-accent2 disabled:opacity-40"
        >
          {saving && <Loader2 size={14} className="animate-spin" />}
          {t('notifications.saveButton')}
        </button>
        {saved && (
          <span className="flex items-center gap-1 text-sm text-corvina-success">
            <Check size={14} />
            {t('notifications.saved')}
          </span>
        )}
        {error && <span className="text-sm text-corvina-danger">{error}</span>}
      </div>
    </section>
  );
}
