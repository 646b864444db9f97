import { createHash } from 'node:crypto';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openTestWindow, type TestWindow } from '../foundation/testWindow';
import { httpResponse } from '../host/fakeHost';
import type { ApiRequest } from '../host';
import type * as SignIn from './signIn';

let win: TestWindow;
let s: typeof SignIn;

// Random bytes from a counter, so every value is known and every call differs.
let counter = 0;
function fakeRandom() {
  counter = 0;
  vi.spyOn(crypto, 'getRandomValues').mockImplementation(<T extends ArrayBufferView | null>(array: T): T => {
    const bytes = array as unknown as Uint8Array;
    for (let i = 0; i < bytes.length; i++) bytes[i] = (counter++ * 7) & 0xff;
    return array;
  });
}

function jwt(payload: Record<string, unknown>): string {
  const part = (o: unknown) => Buffer.from(JSON.stringify(o)).toString('base64url');
  return `${part({ alg: 'none' })}.${part(payload)}.sig`;
}

beforeEach(async () => {
  win = await openTestWindow();
  s = await import('./signIn');
  fakeRandom();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'debug').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  win.dispose();
});

// Answers the browser wait with a redirect built from the authorisation address it was given.
function browserReturns(build: (authorize: URL) => Record<string, string>): string[] {
  const seen: string[] = [];
  win.host.handle('oidc_login', ({ url }) => {
    seen.push(url);
    const query = new URLSearchParams(build(new URL(url)));
    return { url: `http://127.0.0.1:19847/callback?${query.toString()}` };
  });
  return seen;
}

function tokenEndpoint(answer: (req: ApiRequest) => ReturnType<typeof httpResponse>): ApiRequest[] {
  return win.host.scriptHttp(answer);
}

describe('the authorisation address', () => {
  it('lists the eight parameters in order, with a challenge of the verifier sent to the token endpoint', async () => {
    const seen = browserReturns((u) => ({ code: 'c1', state: u.searchParams.get('state')! }));
    const requests = tokenEndpoint(() => httpResponse(200, { access_token: 'a', expires_in: 3600 }));
    await s.login();

    const url = seen[0];
    expect(url.startsWith('https://tamrik.no/connect/authorize?')).toBe(true);
    const query = url.split('?')[1];
    const names = query.split('&').map((pair) => pair.split('=')[0]);
    expect(names).toEqual([
      'client_id',
      'redirect_uri',
      'response_type',
      'scope',
      'state',
      'nonce',
      'code_challenge',
      'code_challenge_method',
    ]);
    expect(query).toContain('scope=openid+profile+email+roles+customer_info+offline_access');
    expect(query).toContain('redirect_uri=http%3A%2F%2F127.0.0.1%3A19847%2Fcallback');
    expect(query).toContain('client_id=kvx-desktop&');
    expect(query.endsWith('code_challenge_method=S256')).toBe(true);
    const params = new URL(url).searchParams;
    expect(params.get('state')).toMatch(/^[0-9a-f]{64}$/);
    expect(params.get('nonce')).toMatch(/^[0-9a-f]{64}$/);

    const form = new URLSearchParams(requests[0].body!);
    const verifier = form.get('code_verifier')!;
    expect(verifier).toMatch(/^[A-Za-z0-9_-]{43}$/);
    expect(params.get('code_challenge')).toBe(createHash('sha256').update(verifier).digest('base64url'));
    expect([...form.keys()]).toEqual(['grant_type', 'code', 'redirect_uri', 'client_id', 'code_verifier']);
    expect(form.get('code')).toBe('c1');
  });

  it('makes fresh values for every sign-in and leaves no session copies behind', async () => {
    const seen = browserReturns((u) => ({ code: 'c', state: u.searchParams.get('state')! }));
    tokenEndpoint(() => httpResponse(200, { access_token: 'a', expires_in: 60 }));
    await s.login();
    await s.login();
    const [a, b] = seen.map((u) => new URL(u).searchParams);
    for (const name of ['state', 'nonce', 'code_challenge']) expect(a.get(name)).not.toBe(b.get(name));
    for (const key of [s.VERIFIER_KEY, s.STATE_KEY, s.NONCE_KEY]) expect(sessionStorage.getItem(key)).toBeNull();
  });

  it('derives the authority from the auth setting', async () => {
    const { useSettingsStore } = await import('../foundation/settingsStore');
    useSettingsStore.setState({ authUrl: 'https://login.example:8443/api/auth?x=1#f' });
    expect(s.getAuthority()).toBe('https://login.example:8443/');
    useSettingsStore.setState({ authUrl: '' });
    expect(s.getAuthority()).toBe('https://tamrik.no/');
  });
});

describe('the redirect and the identity token', () => {
  const cases: [string, (state: string) => Record<string, string>, string][] = [
    ['an authorisation error alone', () => ({ error: 'access_denied' }), 'OIDC authorization error: access_denied'],
    ['a described error', () => ({ error: 'x', error_description: 'why' }), 'OIDC authorization error: x — why'],
    ['no code and no state', () => ({}), 'OIDC callback missing "code" parameter'],
    ['another state', () => ({ code: 'c', state: 'other' }), 'OIDC state mismatch — possible CSRF, aborting'],
    [
      'an issuer on another port',
      (st) => ({ code: 'c', state: st, iss: 'https://tamrik.no:444/' }),
      'OIDC issuer mismatch (got "tamrik.no:444", expected "tamrik.no"), aborting',
    ],
  ];
  it.each(cases)('%s is refused before any token request', async (_name, build, message) => {
    browserReturns((u) => build(u.searchParams.get('state')!));
    const requests = tokenEndpoint(() => httpResponse(200, { access_token: 'a', expires_in: 1 }));
    await expect(s.login()).rejects.toThrow(message);
    expect(requests).toHaveLength(0);
  });

  it('accepts the issuer on another path, and stores the tokens when the nonce matches', async () => {
    browserReturns((u) => ({ code: 'c', state: u.searchParams.get('state')!, iss: 'https://tamrik.no/some/path' }));
    let nonce = '';
    win.host.handle('oidc_login', ({ url }) => {
      const p = new URL(url).searchParams;
      nonce = p.get('nonce')!;
      return { url: `http://127.0.0.1:19847/callback?code=c&state=${p.get('state')}` };
    });
    tokenEndpoint(() =>
      httpResponse(200, {
        access_token: 'acc',
        expires_in: 3600,
        refresh_token: 'ref',
        id_token: jwt({ nonce, email: 'ø@x' }),
      }),
    );
    vi.spyOn(Date, 'now').mockReturnValue(1_000_000);
    await s.login();
    expect(win.credentials.entries.get('AUTH_TOKEN')).toBe('acc');
    expect(win.credentials.entries.get('REFRESH_TOKEN')).toBe('ref');
    expect(localStorage.getItem('kvx_auth_expires_at')).toBe(String(1_000_000 + 3_600_000));
    expect(s.decodeJwtPayload(win.credentials.entries.get('ID_TOKEN')!)?.email).toBe('ø@x');
  });

  it.each([
    ['another nonce', jwt({ nonce: 'not-it' })],
    ['a token that is not three-part', 'abc.def'],
  ])('refuses %s and stores nothing', async (_name, idToken) => {
    browserReturns((u) => ({ code: 'c', state: u.searchParams.get('state')! }));
    tokenEndpoint(() => httpResponse(200, { access_token: 'acc', expires_in: 3600, id_token: idToken }));
    await expect(s.login()).rejects.toThrow('OIDC nonce mismatch — possible id_token replay, aborting');
    expect(win.credentials.entries.has('AUTH_TOKEN')).toBe(false);
  });
});

describe('token responses', () => {
  const cases: [string, number, string, string][] = [
    [
      'a refused code',
      400,
      JSON.stringify({ error: 'invalid_grant', error_description: 'expired' }),
      'Token exchange failed (authorization_code): invalid_grant — expired',
    ],
    [
      'an HTML failure',
      502,
      '<html>bad gateway</html>',
      'Token exchange failed (authorization_code): Token endpoint returned 502: <html>bad gateway</html>',
    ],
    [
      'a JSON failure without error',
      400,
      '{"x":1}',
      'Token exchange failed (authorization_code): Token endpoint returned 400',
    ],
    [
      'a text lifetime',
      200,
      JSON.stringify({ access_token: 'a', expires_in: '3600' }),
      'Token response missing access_token or expires_in',
    ],
    ['a 201', 201, JSON.stringify({ access_token: 'a', expires_in: 1 }), 'Token endpoint returned 201'],
  ];
  it.each(cases)('%s fails with its text', (_name, status, body, message) => {
    expect(() => s.parseTokenResponse(httpResponse(status, body), 'authorization_code')).toThrow(message);
  });

  it('masks a token quoted by an error body', () => {
    const secret = 'eyJhbGciOiJub25lIn0.eyJzdWIiOiIxMjM0NTY3ODkwIn0.c2lnbmF0dXJlLXBhcnQ';
    expect(() => s.parseTokenResponse(httpResponse(500, `oops ${secret}`), 'refresh_token')).toThrow(/masked/);
    try {
      s.parseTokenResponse(httpResponse(500, `oops ${secret}`), 'refresh_token');
    } catch (error) {
      expect(String(error)).not.toContain(secret);
    }
  });

  it('keeps the stored refresh and identity tokens when a response carries none', async () => {
    win.credentials.entries.set('REFRESH_TOKEN', 'old-r');
    win.credentials.entries.set('ID_TOKEN', 'old-i');
    await s.persistTokens({ access_token: 'new', expires_in: 10 });
    expect(win.credentials.entries.get('REFRESH_TOKEN')).toBe('old-r');
    expect(win.credentials.entries.get('ID_TOKEN')).toBe('old-i');
  });
});

describe('cancelling', () => {
  it('lets a retry right after a cancel bind the port, and ignores the cancelled attempt', async () => {
    // The host's listener: one port, one wait at a time; a cancel ends the waiting one 20 ms later,
    // and a wait that is not cancelled sees its redirect after 50 ms.
    let bound = false;
    let cancelWaiting: (() => void) | null = null;
    win.host.handle('oidc_login', ({ url }) => {
      if (bound) throw 'Failed to bind 127.0.0.1:19847: Address already in use';
      bound = true;
      const state = new URL(url).searchParams.get('state')!;
      return new Promise((resolve, reject) => {
        let done = false;
        const end = (outcome: () => void) => {
          if (done) return;
          done = true;
          bound = false;
          cancelWaiting = null;
          outcome();
        };
        cancelWaiting = () => end(() => reject('OIDC callback cancelled by user'));
        setTimeout(() => end(() => resolve({ url: `http://127.0.0.1:19847/callback?code=c&state=${state}` })), 50);
      });
    });
    win.host.handle('oidc_cancel_callback', () => {
      const cancel = cancelWaiting;
      setTimeout(() => cancel?.(), 20);
      return null;
    });
    tokenEndpoint(() => httpResponse(200, { access_token: 'acc', expires_in: 3600 }));

    const first = s.login();
    await vi.waitFor(() => expect(bound).toBe(true));
    s.cancelLogin();
    const second = s.login();
    await expect(first).rejects.toThrow('cancelled');
    await second;
    expect(win.credentials.entries.get('AUTH_TOKEN')).toBe('acc');
    expect(win.host.calls.filter((c) => c.cmd === 'oidc_login')).toHaveLength(2);
  });

  it('clears tokens that a cancelled attempt stored late', async () => {
    browserReturns((u) => ({ code: 'c', state: u.searchParams.get('state')! }));
    let release!: () => void;
    tokenEndpoint(
      () =>
        new Promise((resolve) => {
          release = () => resolve(httpResponse(200, { access_token: 'late', expires_in: 3600 }));
        }) as never,
    );
    const attempt = s.login();
    await vi.waitFor(() => expect(release).toBeTypeOf('function'));
    s.cancelLogin();
    release();
    await expect(attempt).rejects.toThrow('cancelled');
    expect(win.credentials.entries.has('AUTH_TOKEN')).toBe(false);
  });
});

describe('the hand-off', () => {
  const answer = () =>
    httpResponse(200, {
      access_token: 'h',
      expires_in: 3600,
      id_token: jwt({ sub: 'u', preferred_username: 'kari@x.no' }),
    });

  it.each([
    [true, 'h'],
    [false, undefined],
  ])('exchanges the code at the desktop endpoint and asks about the account; answer %s', async (yes, stored) => {
    const requests = tokenEndpoint(answer);
    const confirm = vi.fn(async () => yes);
    const dropCache = vi.fn();
    (await import('./userCaches')).registerPerUserCache(dropCache);
    const run = s.signInWithHandoffCode('one-time', { confirmAccount: confirm });
    if (yes) await run;
    else await expect(run).rejects.toThrow(s.HANDOFF_DECLINED);
    expect(requests[0].url).toBe('https://tamrik.no/api/desktop/token-exchange');
    expect(JSON.parse(requests[0].body!)).toEqual({ code: 'one-time' });
    expect(confirm).toHaveBeenCalledWith('kari@x.no');
    expect(win.credentials.entries.get('AUTH_TOKEN')).toBe(stored);
    expect(dropCache).toHaveBeenCalledTimes(yes ? 1 : 0);
  });

  // Whatever the browser sign-in before it did, a link is never taken as asked for.
  it.each([
    [
      'cancelled',
      async () => {
        let endWait!: (reason: string) => void;
        win.host.handle('oidc_login', () => new Promise((_resolve, reject) => (endWait = reject)));
        win.host.handle('oidc_cancel_callback', () => {
          endWait('OIDC callback cancelled by user');
          return null;
        });
        const attempt = s.login();
        await vi.waitFor(() => expect(win.host.calls.some((c) => c.cmd === 'oidc_login')).toBe(true));
        s.cancelLogin();
        await expect(attempt).rejects.toThrow('cancelled');
      },
    ],
    [
      'failed',
      async () => {
        win.host.handle('oidc_login', () => {
          throw 'OIDC callback timed out';
        });
        await expect(s.login()).rejects.toThrow('timed out');
      },
    ],
    [
      'logged out',
      async () => {
        browserReturns((u) => ({ code: 'c', state: u.searchParams.get('state')!, iss: 'https://tamrik.no' }));
        tokenEndpoint((req) =>
          req.url.endsWith('connect/token') ? httpResponse(200, { access_token: 'mine', expires_in: 3600 }) : answer(),
        );
        await s.login();
        await (await import('./session')).logout();
      },
    ],
  ])('asks about a link after a browser sign-in that was %s', async (_name, before) => {
    await before();
    tokenEndpoint(answer);
    const confirm = vi.fn(async () => false);
    await expect(s.signInWithHandoffCode('one-time', { confirmAccount: confirm })).rejects.toThrow(s.HANDOFF_DECLINED);
    expect(confirm).toHaveBeenCalledWith('kari@x.no');
    expect(win.credentials.entries.has('AUTH_TOKEN')).toBe(false);
  });

  it.each([
    ['while the exchange runs', 'exchange'],
    ['while the question is open', 'question'],
  ])('keeps nothing of a hand-off cancelled %s', async (_name, when) => {
    let release!: () => void;
    tokenEndpoint(
      () =>
        new Promise((resolve) => {
          release = () => resolve(answer());
        }) as never,
    );
    win.host.handle('oidc_cancel_callback', () => null);
    let answerQuestion!: (yes: boolean) => void;
    const confirm = vi.fn(() => new Promise<boolean>((resolve) => (answerQuestion = resolve)));
    const run = s.signInWithHandoffCode('one-time', { confirmAccount: confirm });
    await vi.waitFor(() => expect(release).toBeTypeOf('function'));
    if (when === 'exchange') {
      s.cancelLogin();
      release();
    } else {
      release();
      await vi.waitFor(() => expect(confirm).toHaveBeenCalled());
      s.cancelLogin();
      answerQuestion(true);
    }
    await expect(run).rejects.toThrow(s.SIGN_IN_CANCELLED);
    expect(confirm).toHaveBeenCalledTimes(when === 'exchange' ? 0 : 1);
    expect(win.credentials.entries.has('AUTH_TOKEN')).toBe(false);
  });

  it('times out after 30 s', async () => {
    vi.useFakeTimers();
    tokenEndpoint(() => new Promise(() => {}) as never);
    const run = s.signInWithHandoffCode('x');
    const check = expect(run).rejects.toThrow('Handoff token-exchange timed out after 30s');
    await vi.advanceTimersByTimeAsync(30_000);
    await check;
  });
});
