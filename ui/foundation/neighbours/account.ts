// What the foundation and the frame use of sign-in and the account. Until that subsystem is built no
// token is held, the account cannot be reached and the session timers do nothing; it then turns this
// file into a re-export.
export async function getAccessToken(): Promise<string | null> {
  return null;
}

export async function isAuthenticated(): Promise<boolean> {
  return (await getAccessToken()) !== null;
}

export interface RemoteProviderKey {
  provider: string;
  keyPrefix: string;
  active: boolean;
  lastTestedAt: string | null;
  lastTestStatus: string | null;
}

export async function fetchRemoteProviderKeys(): Promise<RemoteProviderKey[] | null> {
  return null;
}

export async function createRemoteProviderKey(_provider: string, _key: string): Promise<RemoteProviderKey | null> {
  return null;
}

export async function updateRemoteProviderKey(
  _provider: string,
  _fields: { key?: string; active?: boolean },
): Promise<RemoteProviderKey | null> {
  return null;
}

export async function deleteRemoteProviderKey(_provider: string): Promise<boolean> {
  return false;
}

export interface UserProfile {
  creditBalance: number;
  bonusRemainingUsd?: number;
  totalAvailableUsd?: number;
  usdToNokRate?: number;
  email: string;
  name: string;
  preferredLanguage: 'en' | 'nb' | null;
  preferredCurrency: 'auto' | 'usd' | 'nok' | 'sek' | 'dkk' | 'eur' | null;
  isAgent?: boolean;
  ownAgentCode?: string | null;
  agentApplicationStatus?: 'none' | 'pending' | 'approved' | 'rejected';
  enterpriseDiscountPct?: number | null;
  enterpriseDiscountReason?: string | null;
  enterpriseDiscountSetAt?: string | null;
  firstPurchaseAt?: string | null;
  lowBalanceLevel?: 'ok' | 'warn' | 'critical' | 'empty' | null;
}

export function startSilentRenewTimer(): void {}

export function stopSilentRenewTimer(): void {}

export async function syncUserIdFromIdToken(): Promise<void> {}

export async function fetchCorvinaKey(_options?: unknown, _issue?: boolean): Promise<string | null> {
  return null;
}

export async function fetchProfile(): Promise<UserProfile | null> {
  return null;
}
