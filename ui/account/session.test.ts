import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openTestWindow, type TestWindow } from '../foundation/testWindow';
import { httpResponse } from '../host/fakeHost';
import type { ApiResponse } from '../host';
import type * as Session from './session';

let win: TestWindow;
let session: typeof Session;
const NOW = 1_700_000_000_000;

beforeEach(async () => {
  win = await openTestWindow();
  session = await import('./session');
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'setTimeout', 'clearTimeout', 'Date'] });
  vi.setSystemTime(NOW);
  for (const level of ['log', 'debug', 'warn', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => {
  session.stopSilentRenewTimer();
  vi.useRealTimers();
  vi.restoreAllMocks();
  win.dispose();
});

function signedIn(expiresInMs: number) {
  win.credentials.entries.set('AUTH_TOKEN', 'acc-1');
  win.credentials.entries.set('REFRESH_TOKEN', 'ref-1');
  win.credentials.entries.set('CORVINA_API_KEY', 'proxy');
  localStorage.setItem('kvx_auth_expires_at', String(NOW + expiresInMs));
}

describe('the renewal table', () => {
  const renewed = httpResponse(200, { access_token: 'acc-2', expires_in: 3600, refresh_token: 'ref-2' });
  const cases: [string, ApiResponse | 'no answer', string | null, boolean][] = [
    ['200', renewed, null, true],
    ['400 invalid_grant', httpResponse(400, { error: 'invalid_grant' }), 'Refresh rejected (400): ', false],
    ['401 unauthorized_client', httpResponse(401, { error: 'unauthorized_client' }), 'Refresh rejected (401)', false],
    ['400 without a refusal code', httpResponse(400, { error: 'invalid_request' }), 'Refresh rejected (400)', true],
    ['502', httpResponse(502, '<html>bad gateway</html>'), 'Refresh rejected (502)', true],
    ['429', httpResponse(429, '{"error":"slow_down"}'), 'Refresh rejected (429)', true],
    ['no answer', 'no answer', 'Refresh request failed: Request failed', true],
  ];
  it.each(cases)('%s', async (_name, answer, failure, tokensStay) => {
    signedIn(30_000);
    const { useSettingsStore } = await import('../foundation/settingsStore');
    useSettingsStore.setState({ isConnectedToTamrik: true, corvinaApiKey: 'proxy' });
    const dropCache = vi.fn();
    (await import('./userCaches')).registerPerUserCache(dropCache);
    const requests = win.host.scriptHttp(() => {
      if (answer === 'no answer') throw 'Request failed: timeout (url: x, method: POST)';
      return answer;
    });
    const run = session.refreshTokens();
    if (failure) await expect(run).rejects.toThrow(failure);
    else await run;

    expect(new URLSearchParams(requests[0].body!).get('refresh_token')).toBe('ref-1');
    const entries = win.credentials.entries;
    if (failure === null) {
      expect([entries.get('AUTH_TOKEN'), entries.get('REFRESH_TOKEN')]).toEqual(['acc-2', 'ref-2']);
      expect(localStorage.getItem('kvx_auth_expires_at')).toBe(String(NOW + 3_600_000));
    } else if (tokensStay) {
      expect([entries.get('AUTH_TOKEN'), entries.get('REFRESH_TOKEN')]).toEqual(['acc-1', 'ref-1']);
      expect(useSettingsStore.getState().isConnectedToTamrik).toBe(true);
    } else {
      for (const key of ['AUTH_TOKEN', 'REFRESH_TOKEN', 'ID_TOKEN', 'CORVINA_API_KEY'])
        expect(entries.has(key)).toBe(false);
      expect(localStorage.getItem('kvx_auth_expires_at')).toBeNull();
      expect(useSettingsStore.getState().isConnectedToTamrik).toBe(false);
    }
    // Only a refusal means the user may change, so only then are the user's caches dropped.
    expect(dropCache).toHaveBeenCalledTimes(failure !== null && !tokensStay ? 1 : 0);
  });
});

describe('handing out the access token', () => {
  it.each([
    [59_000, 'acc-2', 1],
    [61_000, 'acc-1', 0],
  ])('expiry %d ms ahead gives %s', async (ahead, token, requests) => {
    signedIn(ahead);
    const seen = win.host.scriptHttp(() => httpResponse(200, { access_token: 'acc-2', expires_in: 3600 }));
    expect(await session.getAccessToken()).toBe(token);
    expect(seen).toHaveLength(requests);
  });

  it('hands out the stored token when renewal without an expiry fails, and null near expiry', async () => {
    signedIn(0);
    win.host.scriptHttp(() => httpResponse(503, 'busy'));
    localStorage.removeItem('kvx_auth_expires_at');
    expect(await session.getAccessToken()).toBe('acc-1');
    localStorage.setItem('kvx_auth_expires_at', String(NOW + 1000));
    expect(await session.getAccessToken()).toBeNull();
  });

  it('joins parallel renewals of one window into one request', async () => {
    signedIn(10_000);
    const seen = win.host.scriptHttp(() => httpResponse(200, { access_token: 'acc-2', expires_in: 3600 }));
    expect(await Promise.all([session.getAccessToken(), session.getAccessToken()])).toEqual(['acc-2', 'acc-2']);
    expect(seen).toHaveLength(1);
  });
});

// A lock manager shared by the windows of one test, granting one holder at a time in order.
function installFakeLocks() {
  const queues = new Map<string, Promise<unknown>>();
  const locks = {
    request(name: string, work: () => Promise<unknown>) {
      const before = queues.get(name) ?? Promise.resolve();
      const run = before.then(work, work);
      queues.set(
        name,
        run.then(
          () => {},
          () => {},
        ),
      );
      return run;
    },
  };
  Object.defineProperty(navigator, 'locks', { value: locks, configurable: true });
  return () => Reflect.deleteProperty(navigator, 'locks');
}

// The second window: the same storage and host, its own module state.
async function openSecondWindow() {
  const firstBridge = await import('../host/bridge');
  vi.resetModules();
  (await import('../host/bridge')).installTransport({
    invoke: (cmd, args) => (firstBridge.invoke as (c: string, a: unknown) => Promise<unknown>)(cmd, args),
    emit() {},
    onEvent() {},
    windowLabel: () => 'quickchat',
  });
  return {
    other: await import('./session'),
    otherStore: (await import('../foundation/settingsStore')).useSettingsStore,
  };
}

describe('two windows', () => {
  it('use a rotating refresh token once when both renew at the same time', async () => {
    const removeLocks = installFakeLocks();
    try {
      signedIn(10_000);
      const { other } = await openSecondWindow();
      const used: string[] = [];
      let generation = 1;
      win.host.scriptHttp(async (req) => {
        const token = new URLSearchParams(req.body!).get('refresh_token')!;
        used.push(token);
        if (token !== `ref-${generation}`) return httpResponse(400, { error: 'invalid_grant' });
        generation += 1;
        await new Promise((r) => setTimeout(r, 5));
        return httpResponse(200, {
          access_token: `acc-${generation}`,
          expires_in: 3600,
          refresh_token: `ref-${generation}`,
        });
      });
      const both = Promise.all([session.refreshTokens(), other.refreshTokens()]);
      await vi.advanceTimersByTimeAsync(10);
      await both;
      expect(used).toEqual(['ref-1']);
      expect(win.credentials.entries.get('REFRESH_TOKEN')).toBe('ref-2');
      expect(await other.getAccessToken()).toBe('acc-2');
    } finally {
      removeLocks();
    }
  });
});

describe('a token endpoint that never answers', () => {
  it('is told to the user in both windows within 30 s, and a late success takes the warning back', async () => {
    const removeLocks = installFakeLocks();
    try {
      signedIn(10_000);
      const firstStore = (await import('../foundation/settingsStore')).useSettingsStore;
      const { other, otherStore } = await openSecondWindow();
      let answer!: (response: ApiResponse) => void;
      const seen = win.host.scriptHttp(() => new Promise<ApiResponse>((resolve) => (answer = resolve)));
      const both = Promise.all([session.refreshTokens(), other.refreshTokens()]);
      await vi.advanceTimersByTimeAsync(29_000);
      expect([firstStore.getState().sessionWarning, otherStore.getState().sessionWarning]).toEqual([false, false]);
      await vi.advanceTimersByTimeAsync(1_000);
      expect([firstStore.getState().sessionWarning, otherStore.getState().sessionWarning]).toEqual([true, true]);
      expect(seen).toHaveLength(1);

      answer(httpResponse(200, { access_token: 'acc-2', expires_in: 3600, refresh_token: 'ref-2' }));
      await both;
      expect([firstStore.getState().sessionWarning, otherStore.getState().sessionWarning]).toEqual([false, false]);
      expect(seen).toHaveLength(1);
    } finally {
      removeLocks();
    }
  });
});

describe('the silent renewal timer', () => {
  it('renews at the first tick inside the margin, and gives up after five failures with the warning', async () => {
    const { useSettingsStore } = await import('../foundation/settingsStore');
    signedIn(180_000);
    let answer: ApiResponse = httpResponse(200, { access_token: 'acc-2', expires_in: 180 });
    const seen = win.host.scriptHttp(() => answer);
    vi.spyOn(Math, 'random').mockReturnValue(0);
    session.startSilentRenewTimer();
    session.startSilentRenewTimer();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(seen).toHaveLength(1);

    answer = httpResponse(503, 'down');
    await vi.advanceTimersByTimeAsync(60_000 * 5);
    expect(seen).toHaveLength(6);
    expect(session.isSilentRenewRunning()).toBe(false);
    expect(useSettingsStore.getState().sessionWarning).toBe(true);
    expect(win.credentials.entries.get('AUTH_TOKEN')).toBe('acc-2');
  });

  it('skips ticks after failures as the random draw says', async () => {
    signedIn(0);
    const seen = win.host.scriptHttp(() => httpResponse(503, 'down'));
    const random = vi.spyOn(Math, 'random');
    session.startSilentRenewTimer();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(seen).toHaveLength(1);
    random.mockReturnValue(0.5); // one failure: skip when the draw is at least 1/2
    await vi.advanceTimersByTimeAsync(60_000);
    expect(seen).toHaveLength(1);
    random.mockReturnValue(0.49);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(seen).toHaveLength(2);
  });
});
