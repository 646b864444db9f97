// Customer pages of the web site and the links that open them as the application's user.
import { getWebBase, openExternalLink, useSettingsStore, type SettingsStore } from './settingsStore';
import { catalogueBaseOf, signInAuthorityOf } from './serviceAddresses';

export { getWebBase, openExternalLink };

export const TAMRIK_PATHS = {
  billing: '/Customer/Billing',
  profile: '/Customer/Profile',
  register: '/register',
  enterprise: '/enterprise',
  dashboard: '/Customer/Dashboard',
  providerKeys: '/Customer/ProviderKeys',
  proxyKeys: '/Customer/ProxyKeys',
  agentRegister: '/agent/register',
  agentDashboard: '/agent/dashboard',
} as const;

export function getCatalogueBase(store: SettingsStore = useSettingsStore): string {
  return catalogueBaseOf(store.getState().authUrl);
}

export function getSignInAuthority(store: SettingsStore = useSettingsStore): string {
  return signInAuthorityOf(store.getState().authUrl);
}

// The web site signs the browser out and returns to the page once the named user has signed in.
export async function openTamrikUserLink(path: string, store: SettingsStore = useSettingsStore): Promise<void> {
  const query = new URLSearchParams({ ReturnUrl: path });
  const email = store.getState().userEmail;
  if (email) query.set('kvxUser', email);
  await openExternalLink(`/Account/Logout?${query.toString()}`, store);
}
