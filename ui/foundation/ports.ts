// What the foundation needs from the subsystems above it, declared here as ports: the access token,
// the cloud copy of saved changes, the push of changed settings to the account, the account's copies
// of provider keys, the reload of the models after a change of API mode, and the seeders the database
// set-up runs. The foundation calls these instead of importing the subsystems (which import it), and
// the frame installs the real ones in every window before the database is first opened; test set-ups
// install what their test needs.
import type { Database } from '../host';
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

// The account's copies of the user's provider keys; the settings store mirrors its keys there.
export interface RemoteKeys {
  fetchRemoteProviderKeys(): Promise<RemoteKeyRecord[] | null>;
  createRemoteProviderKey(provider: string, key: string): Promise<RemoteKeyRecord | null>;
  updateRemoteProviderKey(
    provider: string,
    fields: { key?: string; active?: boolean },
  ): Promise<RemoteKeyRecord | null>;
  deleteRemoteProviderKey(provider: string): Promise<boolean>;
}

export interface RemoteKeyRecord {
  provider: string;
  keyPrefix: string;
  active: boolean;
  lastTestedAt: string | null;
  lastTestStatus: string | null;
}

// Before start-up installs the account's operations, the account cannot be reached.
const unreachableAccount: RemoteKeys = {
  fetchRemoteProviderKeys: async () => null,
  createRemoteProviderKey: async () => null,
  updateRemoteProviderKey: async () => null,
  deleteRemoteProviderKey: async () => false,
};
let remoteKeys: RemoteKeys = unreachableAccount;

export function installRemoteKeys(next: RemoteKeys): void {
  remoteKeys = next;
}

export function getRemoteKeys(): RemoteKeys {
  return remoteKeys;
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

// The signed-in user's access token; none before the account is installed.
let accessToken: () => Promise<string | null> = async () => null;

export function installAccessToken(get: () => Promise<string | null>): void {
  accessToken = get;
}

export function getAccessToken(): Promise<string | null> {
  return accessToken();
}

// Drops the models' cached answers and loads them again, after the API mode changed.
let modelsReload: () => Promise<void> = async () => {};

export function installModelsReload(reload: () => Promise<void>): void {
  modelsReload = reload;
}

export function reloadModels(): Promise<void> {
  return modelsReload();
}

// The seeders run by the database set-up, each given as a loader of its code (the help centre's texts,
// the lab's catalogue), which is not in the first script. The set-up asks for both at its start, so the
// code arrives while its statements travel, and runs them at its end. The help centre's seeder reads the
// database through the set-up itself. Without a seeder, seeding does nothing.
export type HelpSeeder = () => Promise<void>;
export type LabSeeder = (db: Database) => Promise<void>;

let loadHelpSeeder: () => Promise<HelpSeeder> = async () => async () => {};
let loadLabSeeder: () => Promise<LabSeeder> = async () => async () => {};

export function provideHelpSeeder(load: () => Promise<HelpSeeder>): void {
  loadHelpSeeder = load;
}

export function provideLabSeeder(load: () => Promise<LabSeeder>): void {
  loadLabSeeder = load;
}

// Starts loading both seeders. A loader that fails fails only the seeding that awaits it.
export function loadSeeders(): { help: Promise<HelpSeeder>; lab: Promise<LabSeeder> } {
  const help = new Promise<HelpSeeder>((resolve) => resolve(loadHelpSeeder()));
  const lab = new Promise<LabSeeder>((resolve) => resolve(loadLabSeeder()));
  // Awaited only once the set-up reaches seeding, which a failure before it never does.
  help.catch(() => {});
  lab.catch(() => {});
  return { help, lab };
}
