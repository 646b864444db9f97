// The maker's service addresses and the rules that derive one from another. Pure: no store, no bridge.
import hosts from '../../host/config/hosts.json';

// The built-in bases come from the one list of outside origins, which also feeds the host's approved list.
export const DEFAULT_PROXY_BASE: string = hosts.makerApiOrigin;
export const DEFAULT_WEB_ORIGIN: string = hosts.makerWebOrigin;
export const DEFAULT_AUTH_BASE = `${DEFAULT_WEB_ORIGIN}/api/auth`;

function parseAbsolute(address: string): URL | null {
  try {
    const url = new URL(address);
    // An address without a host (such as "mailto:x") has no origin to talk to.
    return url.host ? url : null;
  } catch {
    return null;
  }
}

// Scheme and host (with port when named) of the auth base, without a trailing slash.
export function webBaseOf(authUrl: string): string {
  const url = parseAbsolute(authUrl || DEFAULT_AUTH_BASE);
  return url ? `${url.protocol}//${url.host}` : DEFAULT_WEB_ORIGIN;
}

export function catalogueBaseOf(authUrl: string): string {
  return (authUrl || DEFAULT_AUTH_BASE).replace(/\/auth\/?$/, '/catalog/v1');
}

export function signInAuthorityOf(authUrl: string): string {
  return `${webBaseOf(authUrl)}/`;
}

const SCHEME = /^[A-Za-z][A-Za-z0-9+.-]*:/;
const OPENABLE_SCHEMES = new Set(['https:', 'http:', 'mailto:']);
const REGISTER_PATH = /(^|\/)(Account\/)?[rR]egister\b/;

export type LinkTarget = { ok: true; url: URL } | { ok: false; reason: 'scheme' | 'outside' };

// Turns an address or a path of the web site into the address to open, or says why it may not be opened.
// A path must begin with a single "/" and stay on the web base's origin, so "@host" or "//host" cannot
// smuggle another host in front of it.
export function resolveLinkTarget(target: string, webBase: string): LinkTarget {
  if (SCHEME.test(target)) {
    let url: URL;
    try {
      url = new URL(target);
    } catch {
      return { ok: false, reason: 'scheme' };
    }
    return OPENABLE_SCHEMES.has(url.protocol) ? { ok: true, url } : { ok: false, reason: 'scheme' };
  }
  if (!target.startsWith('/') || target.startsWith('//') || target.startsWith('/\\')) {
    return { ok: false, reason: 'outside' };
  }
  let url: URL;
  try {
    url = new URL(target, webBase);
  } catch {
    return { ok: false, reason: 'outside' };
  }
  if (url.origin !== new URL(webBase).origin) return { ok: false, reason: 'outside' };
  return { ok: true, url };
}

// Adds the interface language and theme to links into the web site, and the application tag to its
// register pages. Links to other hosts are left as they are.
export function decorateLink(url: URL, webBase: string, language: string, theme: string): string {
  if (url.host !== new URL(webBase).host) return url.href;
  const out = new URL(url.href);
  out.searchParams.set('culture', language === 'nb' ? 'nb-NO' : 'en-US');
  out.searchParams.set('theme', theme);
  if (REGISTER_PATH.test(out.pathname)) out.searchParams.set('app', 'KVX');
  return out.href;
}
