// The desktop notification each time the account's low-balance level rises. The memory of the last
// level notified is persisted with the settings store, so the rule holds across restarts.
import { useEffect } from 'react';
import { useTranslation } from '../foundation/i18n';
import { useSettingsStore } from '../foundation/settingsStore';
import { LOW_BALANCE_TOAST_KEYS, lowBalanceToastStep } from './warnings';

export async function showLowBalanceNotification(title: string, body: string): Promise<void> {
  try {
    if (typeof Notification === 'undefined') {
      console.warn('[lowBalanceToast] Notification API not available');
      return;
    }
    let permission = Notification.permission;
    if (permission === 'default') permission = await Notification.requestPermission();
    if (permission !== 'granted') {
      console.warn('[lowBalanceToast] notification permission:', permission);
      return;
    }
    new Notification(title, { body, icon: '/icon.png' });
  } catch (error) {
    console.warn('[lowBalanceToast] OS notification failed:', error);
  }
}

export function useLowBalanceToast(): void {
  const { t } = useTranslation();
  const level = useSettingsStore((s) => s.lowBalanceLevel);
  const lastToasted = useSettingsStore((s) => s.lastToastedLowBalanceLevel);
  useEffect(() => {
    const step = lowBalanceToastStep(level, lastToasted);
    if (step === null) return;
    const store = useSettingsStore.getState();
    if ('reset' in step) {
      store.setLastToastedLowBalanceLevel('ok');
      return;
    }
    const keys = LOW_BALANCE_TOAST_KEYS[step.notify];
    void showLowBalanceNotification(t(keys.title), t(keys.body));
    // Counted as notified whether or not the system could show it, so a refusal is not asked again.
    store.setLastToastedLowBalanceLevel(step.notify);
  }, [level, lastToasted, t]);
}
