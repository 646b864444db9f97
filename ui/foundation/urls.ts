// The web base of the maker's site, the links that open its pages in the user's browser, and the
// customer pages opened as the application's user.
import { invoke } from '../host';
import { catalogueBaseOf, decorateLink, resolveLinkTarget, signInAuthorityOf, webBaseOf } from './serviceAddresses';
import { useSettingsStore, type SettingsStore } from './settings/store';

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

// The web base: scheme and host of the auth base, read from the store at every call.
export function getWebBase(store: SettingsStore = useSettingsStore): string {
  return webBaseOf(store.getState().authUrl);
}

export function getCatalogueBase(store: SettingsStore = useSettingsStore): string {
  return catalogueBaseOf(store.getState().authUrl);
}

export function getSignInAuthority(store: SettingsStore = useSettingsStore): string {
  return signInAuthorityOf(store.getState().authUrl);
}

// Opens an address, or a path of the web site, in the user's browser.
export async function openExternalLink(target: string, store: SettingsStore = useSettingsStore): Promise<void> {
  const webBase = getWebBase(store);
  const resolved = resolveLinkTarget(target, webBase);
  if (!resolved.ok) {
    if (resolved.reason === 'scheme') console.warn('[urls] refusing to open unsafe URL scheme:', target.slice(0, 60));
    else console.warn('[urls] refusing to open a path outside the web site:', target.slice(0, 60));
    return;
  }
  const { language, theme } = store.getState();
  const address = decorateLink(resolved.url, webBase, language, theme);
  try {
    await invoke('plugin:shell|open', { path: address });
  } catch {
    window.open(address, '_blank', 'noopener,noreferrer');
  }
}

// The web site signs the browser out and returns to the page once the named user has signed in.
export async function openTamrikUserLink(path: string, store: SettingsStore = useSettingsStore): Promise<void> {
  const query = new URLSearchParams({ ReturnUrl: path });
  const email = store.getState().userEmail;
  if (email) query.set('kvxUser', email);
  await openExternalLink(`/Account/Logout?${query.toString()}`, store);
}
