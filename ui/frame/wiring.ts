// The one place that wires the program together: the foundation's ports get the subsystems above it,
// and the account learns which caches and stores hold one user's data. Every window runs this before its
// database is first opened; test set-ups that need the real subsystems behind the ports run it too.
import * as aiSync from '../foundation/aiSync';
import { pushApiSettings } from '../foundation/apiSettingsSync';
import {
  installAccessToken,
  installModelsReload,
  installRemoteKeys,
  installSyncHooks,
  provideHelpSeeder,
  provideLabSeeder,
} from '../foundation/ports';
import * as account from '../account';
import { invalidateBillingSettings } from '../billing';
import { useKnowledgeStore } from '../chat';
import { useChatStore } from '../foundation/chatStore';
import { useLabStore } from '../lab';
import { invalidateAllowedModels, invalidateAllowedModelsRich, useModelStore } from '../models';

async function reloadModelsAfterModeChange(): Promise<void> {
  invalidateAllowedModels();
  invalidateAllowedModelsRich();
  await useModelStore.getState().loadAllowedModels();
  await useModelStore.getState().loadModels();
}

export function installPorts(): void {
  installAccessToken(account.getAccessToken);
  installModelsReload(reloadModelsAfterModeChange);
  // The help articles' texts and the lab's catalogue load when the database set-up asks for them, not
  // with the first script.
  provideHelpSeeder(() => import('./help/helpSeed').then(({ seedHelpContent }) => seedHelpContent));
  provideLabSeeder(() => import('../lab/seed').then(({ seedLabTestDefinitions }) => seedLabTestDefinitions));
  installSyncHooks({ cloudCopy: aiSync, accountPush: { pushApiSettings } });
  installRemoteKeys(account);
  account.registerPerUserCache(invalidateAllowedModels, invalidateAllowedModelsRich, invalidateBillingSettings);
  account.installUserStores({
    reload: () => Promise.all([useChatStore.getState().loadFromDb(), useKnowledgeStore.getState().loadDocuments()]),
    reloadPreferences: () => useModelStore.getState().loadPreferences(),
    resetsForLogout: [
      () => useChatStore.getState().resetForLogout(),
      () => useLabStore.getState().resetForLogout(),
      () => useKnowledgeStore.getState().resetForLogout(),
    ],
  });
}
