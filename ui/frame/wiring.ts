import * as aiSync from '../foundation/aiSync';
import { pushApiSettings } from '../foundation/apiSettingsSync';
import { startOutboxWorker } from '../foundation/outbox';
import * as account from '../account';
import { invalidateBillingSettings } from '../billing';
import { invalidateAllowedModels, invalidateAllowedModelsRich } from '../models';
import { installRemoteKeys, installSyncHooks } from '../foundation/ports';

// Lets a saved change reach the cloud copy and a changed setting reach the account in this window.
export function installFoundationHooks(): void {
  installSyncHooks({ cloudCopy: aiSync, accountPush: { pushApiSettings } });
  installRemoteKeys(account);
  account.registerPerUserCache(invalidateAllowedModels, invalidateAllowedModelsRich, invalidateBillingSettings);
}

// The foundation's part of every window's start: the sync hooks, then the outbox worker, which also
// opens (and on first run creates and migrates) the local database on its first pass.
export function startFoundation(): void {
  installFoundationHooks();
  startOutboxWorker();
}
