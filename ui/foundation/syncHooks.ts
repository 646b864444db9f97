// How a saved change reaches the cloud copy and a changed setting reaches the account. The data-access
// modules and the settings store call these hooks instead of importing the sync modules (which import
// them), and start-up installs the real ones in every window.
import type { Conversation, Message } from './data/rows';
import type { ApiMode } from './settings/preferences';
import type { SettingsStore } from './settings/store';

export interface CloudCopy {
  syncCreateConversation(conversation: Conversation): Promise<void>;
  syncConversationTitle(id: string, title: string, autoTitled: boolean): Promise<void>;
  syncDeleteConversation(id: string): Promise<void>;
  syncMessage(message: Message): Promise<void>;
}

export interface AccountSettingsPush {
  pushApiSettings(
    partial: { apiMode?: ApiMode; useProxy?: boolean },
    store: Pick<SettingsStore, 'getState'>,
  ): Promise<void>;
}

let cloudCopy: CloudCopy | null = null;
let accountPush: AccountSettingsPush | null = null;

export function installSyncHooks(hooks: { cloudCopy: CloudCopy; accountPush: AccountSettingsPush }): void {
  cloudCopy = hooks.cloudCopy;
  accountPush = hooks.accountPush;
}

// Starts a cloud copy without waiting for it; its failure changes nothing for the caller.
export function startCloudCopy(run: (copy: CloudCopy) => Promise<unknown>): void {
  const copy = cloudCopy;
  if (!copy) return;
  Promise.resolve()
    .then(() => run(copy))
    .catch(() => {
      // The local change stands; the cloud copy has its own retries.
    });
}

// Starts a push of account settings without waiting for it.
export function startAccountPush(run: (push: AccountSettingsPush) => Promise<unknown>): void {
  const push = accountPush;
  if (!push) return;
  void Promise.resolve().then(() => run(push));
}
