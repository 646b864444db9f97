import hosts from '../../host/config/hosts.json';
import { installFakeHost, type FakeHost } from '../host/fakeHost';
import {
  catalogueBaseOf,
  DEFAULT_AUTH_BASE,
  DEFAULT_PROXY_BASE,
  signInAuthorityOf,
  webBaseOf,
} from './serviceAddresses';
import { createSettingsStore, defaultSettings, type SettingsStore } from './settingsStore';
import { getWebBase, openExternalLink, openTamrikUserLink, TAMRIK_PATHS } from './urls';

describe('service addresses', () => {
  it('take their defaults from the maker hosts the host also approves', () => {
    expect(DEFAULT_PROXY_BASE).toBe(hosts.makerApiOrigin);
    expect(DEFAULT_AUTH_BASE).toBe(`${hosts.makerWebOrigin}/api/auth`);
    expect(defaultSettings()).toMatchObject({ corvinaEndpoint: DEFAULT_PROXY_BASE, authUrl: DEFAULT_AUTH_BASE });
    for (const origin of [DEFAULT_PROXY_BASE, webBaseOf('')]) expect(new URL(origin).protocol).toBe('https:');
  });

  it.each([
    // auth base → web base, catalogue base, sign-in authority
    ['https://tamrik.no/api/auth', 'https://tamrik.no', 'https://tamrik.no/api/catalog/v1', 'https://tamrik.no/'],
    [
      'https://staging.tamrik.no:8443/api/auth',
      'https://staging.tamrik.no:8443',
      'https://staging.tamrik.no:8443/api/catalog/v1',
      'https://staging.tamrik.no:8443/',
    ],
    ['https://tamrik.no/api/auth/', 'https://tamrik.no', 'https://tamrik.no/api/catalog/v1', 'https://tamrik.no/'],
    ['https://tamrik.no:443/api/login', 'https://tamrik.no', 'https://tamrik.no:443/api/login', 'https://tamrik.no/'],
    ['', 'https://tamrik.no', 'https://tamrik.no/api/catalog/v1', 'https://tamrik.no/'],
    ['plain words', 'https://tamrik.no', 'plain words', 'https://tamrik.no/'],
    ['mailto:someone@tamrik.no', 'https://tamrik.no', 'mailto:someone@tamrik.no', 'https://tamrik.no/'],
  ])('auth base %j', (authUrl, web, catalogue, authority) => {
    expect(webBaseOf(authUrl)).toBe(web);
    expect(catalogueBaseOf(authUrl)).toBe(catalogue);
    expect(signInAuthorityOf(authUrl)).toBe(authority);
  });

  it('reads the web base from the store at every call', () => {
    const store = createSettingsStore();
    expect(getWebBase(store)).toBe('https://tamrik.no');
    store.getState().setAuthUrl('https://id.tamrik.no:9000/api/auth');
    expect(getWebBase(store)).toBe('https://id.tamrik.no:9000');
  });
});

describe('opening links', () => {
  let host: FakeHost;
  let opened: string[];
  let store: SettingsStore;

  beforeEach(() => {
    localStorage.clear();
    host = installFakeHost();
    opened = [];
    host.handle('plugin:shell|open', ({ path }) => {
      opened.push(path);
      return null;
    });
    store = createSettingsStore();
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });

  afterEach(() => vi.restoreAllMocks());

  it.each([
    ['/agent/register', 'en', 'dark', 'https://tamrik.no/agent/register?culture=en-US&theme=dark&app=KVX'],
    ['/register', 'nb', 'light', 'https://tamrik.no/register?culture=nb-NO&theme=light&app=KVX'],
    ['/Account/Register?x=1', 'en', 'dark', 'https://tamrik.no/Account/Register?x=1&culture=en-US&theme=dark&app=KVX'],
    ['/registered', 'en', 'dark', 'https://tamrik.no/registered?culture=en-US&theme=dark'],
    [
      '/Customer/Billing?culture=xx&theme=yy',
      'nb',
      'dark',
      'https://tamrik.no/Customer/Billing?culture=nb-NO&theme=dark',
    ],
    ['https://tamrik.no/enterprise', 'en', 'light', 'https://tamrik.no/enterprise?culture=en-US&theme=light'],
    // Other hosts, the alternative web host included, are opened unchanged.
    ['https://checkout.example.com/pay?id=1', 'en', 'dark', 'https://checkout.example.com/pay?id=1'],
    ['https://www.tamrik.no/register', 'en', 'dark', 'https://www.tamrik.no/register'],
    ['HTTP://example.org/x', 'en', 'dark', 'http://example.org/x'],
    ['mailto:support@tamrik.no', 'en', 'dark', 'mailto:support@tamrik.no'],
  ])('opens %j as %j (language %s, theme %s)', async (target, language, theme, expected) => {
    store.setState({ language: language as 'en' | 'nb', theme: theme as 'dark' | 'light' });
    await openExternalLink(target, store);
    expect(opened).toEqual([expected]);
  });

  it.each([
    ['file:///etc/passwd', '[urls] refusing to open unsafe URL scheme:'],
    ['javascript:alert(1)', '[urls] refusing to open unsafe URL scheme:'],
    ['JavaScript:alert(document.cookie)', '[urls] refusing to open unsafe URL scheme:'],
    ['data:text/html,<b>x</b>', '[urls] refusing to open unsafe URL scheme:'],
    ['@evil.example/register', '[urls] refusing to open a path outside the web site:'],
    ['//evil.example/register', '[urls] refusing to open a path outside the web site:'],
    ['/\\evil.example/register', '[urls] refusing to open a path outside the web site:'],
    ['Customer/Billing', '[urls] refusing to open a path outside the web site:'],
    ['', '[urls] refusing to open a path outside the web site:'],
  ])('refuses %j', async (target, warning) => {
    await openExternalLink(target, store);
    expect(opened).toEqual([]);
    expect(host.calls.filter((c) => c.cmd === 'plugin:shell|open')).toEqual([]);
    expect(console.warn).toHaveBeenCalledWith(warning, target.slice(0, 60));
  });

  it('logs only the first 60 characters of a refused address', async () => {
    const long = `javascript:${'a'.repeat(100)}`;
    await openExternalLink(long, store);
    expect(console.warn).toHaveBeenCalledWith('[urls] refusing to open unsafe URL scheme:', long.slice(0, 60));
  });

  it('falls back to the web view when the shell cannot open', async () => {
    host.handle('plugin:shell|open', () => {
      throw 'not allowed';
    });
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    await openExternalLink('/enterprise', store);
    expect(open).toHaveBeenCalledWith(
      'https://tamrik.no/enterprise?culture=en-US&theme=dark',
      '_blank',
      'noopener,noreferrer',
    );
  });

  it.each([
    [
      '',
      TAMRIK_PATHS.billing,
      'https://tamrik.no/Account/Logout?ReturnUrl=%2FCustomer%2FBilling&culture=en-US&theme=dark',
    ],
    [
      'kari+test@firma.no',
      '/Customer/DataExport/usage.csv',
      'https://tamrik.no/Account/Logout?ReturnUrl=%2FCustomer%2FDataExport%2Fusage.csv&kvxUser=kari%2Btest%40firma.no&culture=en-US&theme=dark',
    ],
  ])('opens customer pages as the user %j', async (email, path, expected) => {
    store.setState({ userEmail: email });
    await openTamrikUserLink(path, store);
    expect(opened).toEqual([expected]);
  });
});
