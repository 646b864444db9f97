import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { clickWhenReady as click, holdSignInPort, openQuickChatWindow, startApp, untilReachable } from './lib/app.mjs';
import { startStandIn } from './lib/standin.mjs';

// The session's renewal in the real program with both windows open: the main window and the quick
// chat share one refresh token, which the stand-in rotates at every use and refuses when used twice.

const pathIs = (app, path) =>
  untilReachable(async () => (await app.execute('return location.pathname')) === path, `route ${path}`, 20_000);
const SESSION_WARNING = /Could not renew your session|Kunne ikke fornye økten/;

describe('renewing the session with both windows open', () => {
  let standIn;
  let app;
  let releaseSignInPort;
  let main;
  let quick;
  const inWindow = async (handle, run) => {
    await app.switchToWindow(handle);
    return run();
  };
  const refreshGrants = async () =>
    (await standIn.log()).filter((e) => e.path === '/connect/token' && e.body?.grant_type === 'refresh_token');
  // The account calls a window makes of its own when it gets the focus, answered with a valid token.
  const focusedCallsWork = async (handle, what) => {
    const since = (await standIn.log()).at(-1)?.seq ?? 0;
    await inWindow(handle, () => app.execute("window.dispatchEvent(new Event('focus'))"));
    const calls = await untilReachable(
      async () => {
        const made = (await standIn.log(since)).filter((e) => e.path.startsWith('/api/me') && e.status !== null);
        return made.length > 0 ? made : false;
      },
      `an account call of ${what}`,
      30_000,
    );
    assert.ok(
      calls.every((e) => e.bearer === 'valid' && e.status === 200),
      `${what}: ${JSON.stringify(calls.map((e) => [e.path, e.status, e.bearer]))}`,
    );
  };

  before(async () => {
    releaseSignInPort = await holdSignInPort();
    standIn = await startStandIn();
    await standIn.account({ preferredCulture: 'en-US' });
    // The first access token lives 125 s: both windows' renewal timers find it inside their margin at
    // their first tick, a minute after they started.
    await standIn.tokenLifetime(125);
    app = await startApp({ env: { ...standIn.env, PATH: `${standIn.opener}:${process.env.PATH}` } });
    main = await app.windowHandle();
    await pathIs(app, '/onboarding');
    await click(app, '[data-testid="signin-button"]', 'sign in');
    await pathIs(app, '/welcome');
    await standIn.tokenLifetime(3600);
    quick = await openQuickChatWindow(app, main);
    await inWindow(quick, () =>
      untilReachable(() => app.execute("return document.documentElement.hasAttribute('data-corvina-ready')"), 'the quick chat', 30_000),
    );
    await inWindow(main, () => click(app, '[data-testid="welcome-continue"]', 'continue'));
    await pathIs(app, '/chat');
  });
  after(async () => {
    try {
      for (const key of ['AUTH_TOKEN', 'REFRESH_TOKEN', 'ID_TOKEN', 'CORVINA_API_KEY']) await app?.call('delete_credential', { key });
      await app?.close();
      await standIn?.close();
    } finally {
      await releaseSignInPort?.();
    }
  });

  it('uses the rotating refresh token once, and both windows keep working', async () => {
    // Slow answers, so the second window's renewal comes while the first one's still runs.
    await standIn.script({ match: { method: 'POST', path: '/connect/token' }, delayMs: 8_000, times: null });
    const grants = await untilReachable(
      async () => {
        const done = (await refreshGrants()).filter((e) => e.status !== null);
        return done.length > 0 ? done : false;
      },
      'the renewal',
      120_000,
    );
    // Both timers have had their tick inside the margin by now (the expiry was 125 s after sign-in).
    await new Promise((resolve) => setTimeout(resolve, 15_000));
    const all = await refreshGrants();
    await standIn.clearScripts();
    // The stand-in refuses a refresh token used a second time and ends its chain, so every grant
    // answered 200 means none was. A window that waited on the lock normally takes the other's renewal
    // as its own, but it may see the other window's new expiry in local storage a moment late, and under load
    // then renew once more, with the rotated token.
    assert.ok(all.length >= 1 && all.every((e) => e.status === 200), JSON.stringify(all.map((e) => e.status)));
    assert.equal(grants[0].status, 200);

    await inWindow(main, () => pathIs(app, '/chat'));
    await focusedCallsWork(quick, 'the quick chat');
    await focusedCallsWork(main, 'the main window');
    const shown = await inWindow(main, () => app.execute('return document.body.innerText'));
    assert.doesNotMatch(shown, SESSION_WARNING);
  });

  it('tells the user when the token endpoint never answers, instead of holding both windows in silence', async () => {
    await standIn.script({ match: { method: 'POST', path: '/connect/token' }, preset: 'silence', times: null });
    // The access token is due for renewal now; the focus makes both windows ask for it.
    await inWindow(main, () => app.execute(`localStorage.setItem('kvx_auth_expires_at', String(Date.now() + 30_000))`));
    for (const handle of [main, quick]) await inWindow(handle, () => app.execute("window.dispatchEvent(new Event('focus'))"));
    await untilReachable(async () => (await refreshGrants()).some((e) => e.status === 'silent'), 'the renewal to wait', 20_000);
    const started = Date.now();
    await inWindow(main, () =>
      untilReachable(
        async () => SESSION_WARNING.test(await app.execute('return document.body.innerText')),
        'the session warning',
        60_000,
      ),
    );
    assert.ok(Date.now() - started < 45_000, `the warning came after ${Date.now() - started} ms`);
    // One request waits; the other window did not send its own meanwhile.
    assert.equal((await refreshGrants()).length, 2);
  });
});
