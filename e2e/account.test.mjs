import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { after, before, describe, it } from 'node:test';
import { BIN, holdSignInPort, startApp, until } from './lib/app.mjs';
import { startStandIn } from './lib/standin.mjs';

// The sign-in, the hand-off and the logout as the user does them: through the screens of the real
// program against the stand-in, with the test opener standing in for the browser.

// Polls, counting a failing page script as "not yet" (the page may be between routes).
const untilReachable = (predicate, what, timeoutMs = 10_000) =>
  until(() => Promise.resolve().then(predicate).catch(() => false), what, timeoutMs);

// Clicks the element that `selector` names once it is there and enabled; answers whether it did.
const CLICK = `
  const el = document.querySelector(arguments[0]);
  if (!el || el.disabled) return false;
  el.click();
  return true;
`;
const TEXT = `const el = document.querySelector(arguments[0]); return el ? el.textContent : null;`;
const PATH = `return location.pathname;`;
// Goes to a route of the single-page application without reloading it.
const GO = `history.pushState({}, '', arguments[0]); dispatchEvent(new PopStateEvent('popstate'));`;

async function click(app, selector, what = selector) {
  await untilReachable(async () => (await app.execute(CLICK, [selector])) === true, `click ${what}`, 20_000);
}

const pathIs = (app, path) => untilReachable(async () => (await app.execute(PATH)) === path, `route ${path}`, 20_000);

function launch(args, env) {
  return new Promise((resolve) => {
    const child = spawn(BIN, args, { env: { ...process.env, ...env }, stdio: 'ignore' });
    child.on('exit', (code) => resolve(code));
  });
}

describe('signing in, handing off and logging out through the screens', () => {
  let standIn;
  let app;
  let releaseSignInPort;

  before(async () => {
    releaseSignInPort = await holdSignInPort();
    standIn = await startStandIn();
    app = await startApp({ env: { ...standIn.env, PATH: `${standIn.opener}:${process.env.PATH}` } });
  });
  after(async () => {
    try {
      await app?.close();
      await standIn?.close();
    } finally {
      await releaseSignInPort?.();
    }
  });

  it('signs in through the loopback listener and shows the profile', async () => {
    await pathIs(app, '/onboarding');
    await click(app, '[data-testid="signin-button"]', 'sign in');
    await pathIs(app, '/welcome');
    for (const key of ['AUTH_TOKEN', 'REFRESH_TOKEN', 'ID_TOKEN']) assert.ok(await app.invoke('get_credential', { key }), key);

    await click(app, '[data-testid="welcome-continue"]', 'continue');
    await pathIs(app, '/chat');
    await app.execute(GO, ['/profile']);
    await untilReachable(
      async () => (await app.execute(TEXT, ['[data-testid="profile-name"]'])) === 'Bjørn Tester',
      'the profile name',
      20_000,
    );
    const log = await standIn.log();
    assert.ok(log.some((e) => e.path === '/connect/token' && e.status === 200));
  });

  it('logs out and removes the tokens from the keyring', async () => {
    await app.execute(GO, ['/profile']);
    await click(app, '[data-testid="profile-logout"]', 'log out');
    await click(app, '[data-testid="logout-confirm"]', 'confirm');
    await pathIs(app, '/onboarding');
    for (const key of ['AUTH_TOKEN', 'REFRESH_TOKEN', 'ID_TOKEN', 'CORVINA_API_KEY']) {
      assert.equal(await app.invoke('get_credential', { key }), null, key);
    }
  });

  it('signs in from a hand-off link of a second launch after the user confirms the account', async () => {
    await pathIs(app, '/onboarding');
    // The last sign-in started here is long ago as far as this link is concerned.
    await app.execute(`localStorage.removeItem('kvx_signin_started_at')`);
    const code = await standIn.handoff();
    assert.equal(await launch([`tamrik-kvx://auth?code=${code}`], app.home.env), 0);
    await untilReachable(
      // In the account's language (the stand-in's profile prefers Norwegian), naming the account.
      async () => /bjorn\.tester@example\.no\?/.test((await app.execute(TEXT, ['[role="dialog"]'])) ?? ''),
      'the confirmation',
      20_000,
    );
    assert.equal(await app.invoke('get_credential', { key: 'AUTH_TOKEN' }), null);
    await click(app, '[data-testid="handoff-yes"]', 'yes');
    await untilReachable(async () => (await app.execute(PATH)) !== '/onboarding', 'leaving the sign-in screen', 20_000);
    assert.ok(await app.invoke('get_credential', { key: 'AUTH_TOKEN' }));
  });
});
