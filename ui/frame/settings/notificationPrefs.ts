// The account's e-mail alerts about a low balance: read and saved on the account service.
import { invoke } from '../../host';
import { getAccessToken } from '../../account';
import { getWebBase } from '../../foundation/urls';

export interface NotificationPrefs {
  emailWarn: boolean;
  emailCritical: boolean;
  emailEmpty: boolean;
  emailBonusHalfBurned: boolean;
}

export const NOTIFICATION_DEFAULTS: Readonly<NotificationPrefs> = {
  emailWarn: true,
  emailCritical: true,
  emailEmpty: true,
  emailBonusHalfBurned: false,
};

export const NOTIFICATION_FIELDS = ['emailWarn', 'emailCritical', 'emailEmpty', 'emailBonusHalfBurned'] as const;

const PATH = '/api/me/notification-preferences';

// Only a boolean is taken as a preference; anything else, null and a missing field included, is the default.
export function readNotificationPrefs(record: unknown): NotificationPrefs | null {
  if (typeof record !== 'object' || record === null || Array.isArray(record)) return null;
  const source = record as Record<string, unknown>;
  const prefs = { ...NOTIFICATION_DEFAULTS };
  for (const field of NOTIFICATION_FIELDS) {
    const value = source[field];
    if (typeof value === 'boolean') prefs[field] = value;
  }
  return prefs;
}

export async function fetchNotificationPreferences(): Promise<NotificationPrefs | null> {
  const token = await getAccessToken().catch(() => null);
  if (!token) return null;
  try {
    const response = await invoke('http_request', {
      req: {
        url: getWebBase() + PATH,
        method: 'GET',
        headers: { Authorization: `Bearer ${token}`, Accept: 'application/json' },
        body: null,
      },
    });
    if (response.status === 404 || response.status < 200 || response.status >= 300) return null;
    return readNotificationPrefs(JSON.parse(response.body));
  } catch {
    return null;
  }
}

export async function saveNotificationPreferences(prefs: NotificationPrefs): Promise<boolean> {
  const token = await getAccessToken().catch(() => null);
  if (!token) return false;
  const body = JSON.stringify({
    emailWarn: prefs.emailWarn,
    emailCritical: prefs.emailCritical,
    emailEmpty: prefs.emailEmpty,
    emailBonusHalfBurned: prefs.emailBonusHalfBurned,
  });
  try {
    const response = await invoke('http_request', {
      req: {
        url: getWebBase() + PATH,
        method: 'PUT',
        headers: { Authorization: `Bearer ${token}`, Accept: 'application/json', 'Content-Type': 'application/json' },
        body,
      },
    });
    return response.status >= 200 && response.status <= 299;
  } catch {
    return false;
  }
}
