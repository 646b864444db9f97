import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { after, before, describe, it } from 'node:test';
import { BIN, clickWhenReady as click, holdSignInPort, startApp, untilReachable } from './lib/app.mjs';
import { startStandIn } from './lib/standin.mjs';

// The sign-in, the hand-off and the logout as the user does them: through the screens of the real
// program against the stand-in, with the test opener standing in for the browser.

const TEXT = `const el = document.querySelector(arguments[0]); return el ? el.textContent : null;`;
const PATH = `return location.pathname;`;
// Goes to a route of the single-page application without reloading it.
const GO = `history.pushState({}, '', arguments[0]); dispatchEvent(new PopStateEvent('popstate'));`;

const pathIs = (app, path) => untilReachable(async () => (await app.execute(PATH)) === path, `route ${path}`, 20_000);

// Hands a link with a fresh hand-off code to a second launch, as the web site would.
async function launchHandoffLink(app, standIn) {
  const code = await standIn.handoff();
  assert.equal(await launch([`tamrik-kvx://auth?code=${code}`], app.home.env), 0);
}

// The question about a link, in the account's language, naming the account.
const untilQuestion = (app) =>
  untilReachable(
    async () => /bjorn\.tester@example\.no\?/.test((await app.execute(TEXT, ['[role="dialog"]'])) ?? ''),
    'the confirmation',
    20_000,
  );

// Loads the sign-in screen anew (a screen that has used a link ignores further ones) and waits until it
// listens for links.
async function openSignInScreen(app) {
  await app.navigate('corvina://localhost/onboarding');
  await untilReachable(async () => (await app.execute(TEXT, ['[data-testid="signin-button"]'])) !== null, 'the sign-in screen', 30_000);
  await new Promise((resolve) => setTimeout(resolve, 1_000));
}

// The title bar's balance as shown: its text and its colour band.
const BALANCE = `const el = document.querySelector('[data-testid="balance-button"] [data-tone]');
  return el ? { text: el.textContent, tone: el.dataset.tone } : null;`;
// The stand-in's account holds 25 USD at 10.5 NOK to the dollar; the window shows NOK (the account's
// language is Norwegian), so 262.50 kr, whatever the grouping and decimal mark.
const showsAccountBalance = async (app) => {
  const shown = await app.execute(BALANCE);
  return shown?.tone === 'success' && /262[.,]5/.test(shown.text) ? shown : false;
};
const CHAT_BLOCKED = /chat blocked|chatten er blokkert/i;

// The account-setting pushes of one kind in the stand-in's log, oldest first, as the values sent.
const pushes = async (standIn, path) =>
  (await standIn.log()).filter((e) => e.method === 'PUT' && e.path === path).map((e) => e.body);

// Types into the composer as the user would (React reads the input event) and presses its send button.
const SEND = `
  const box = document.querySelector('[data-testid=input-bar] textarea');
  if (!box || box.disabled) return false;
  Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(box, arguments[0]);
  box.dispatchEvent(new Event('input', { bubbles: true }));
  const send = [...document.querySelectorAll('[data-testid=input-bar] button[aria-label]')].find((b) => b.getAttribute('aria-label') === 'Send');
  if (!send || send.disabled) return false;
  send.click();
  return true;
`;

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
    // The account's figures, not an empty balance: no "chat blocked" either.
    await untilReachable(() => showsAccountBalance(app), "the account's balance in the title bar", 20_000);
    assert.doesNotMatch(await app.execute('return document.body.innerText'), CHAT_BLOCKED);
    await app.execute(GO, ['/profile']);
    await untilReachable(
      async () => (await app.execute(TEXT, ['[data-testid="profile-name"]'])) === 'Bjørn Tester',
      'the profile name',
      20_000,
    );
    const log = await standIn.log();
    assert.ok(log.some((e) => e.path === '/connect/token' && e.status === 200));
  });

  it('pushes the language switched in the title bar to the account', async () => {
    // The profile's language, adopted at sign-in, may be pushed back once; that push is not this one.
    await new Promise((resolve) => setTimeout(resolve, 2_000));
    const before = (await pushes(standIn, '/api/me/culture')).length;
    for (const culture of ['en-US', 'nb-NO']) {
      await click(app, 'header button[title="English"], header button[title="Norsk"]', 'the language switch');
      await untilReachable(
        async () => (await pushes(standIn, '/api/me/culture')).slice(before).some((body) => body?.culture === culture),
        `the push of ${culture}`,
        20_000,
      );
    }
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

  it('asks about a hand-off link right after the logout, and "no" signs nobody in', async () => {
    await pathIs(app, '/onboarding');
    await launchHandoffLink(app, standIn);
    await untilQuestion(app);
    await click(app, '[data-testid="handoff-no"]', 'no');
    await untilReachable(async () => (await app.execute(TEXT, ['[role="dialog"]'])) === null, 'the question to close');
    assert.equal(await app.execute(PATH), '/onboarding');
    assert.equal(await app.invoke('get_credential', { key: 'AUTH_TOKEN' }), null);
  });

  it('keeps nothing of a hand-off cancelled while its exchange runs', async () => {
    await openSignInScreen(app);
    const hold = await standIn.script({ match: { method: 'POST', path: '/api/desktop/token-exchange' }, hold: true, times: 1 });
    await launchHandoffLink(app, standIn);
    await untilReachable(async () => (await standIn.held())[hold] === 1, 'the exchange to wait', 20_000);
    await click(app, '[data-testid="signin-cancel"]', 'cancel');
    assert.equal(await app.execute('return document.querySelector(\'[data-testid="signin-button"]\').disabled'), false);
    await standIn.release(hold);
    await untilReachable(
      async () => (await standIn.log()).some((e) => e.path === '/api/desktop/token-exchange' && e.status === 200),
      'the late answer',
      20_000,
    );
    await new Promise((resolve) => setTimeout(resolve, 1_500));
    assert.equal(await app.execute(TEXT, ['[role="dialog"]']), null);
    assert.equal(await app.execute(PATH), '/onboarding');
    assert.equal(await app.invoke('get_credential', { key: 'AUTH_TOKEN' }), null);
  });

  it('signs in from a hand-off link of a second launch after the user confirms the account', async () => {
    await openSignInScreen(app);
    await launchHandoffLink(app, standIn);
    await untilQuestion(app);
    assert.equal(await app.invoke('get_credential', { key: 'AUTH_TOKEN' }), null);
    await click(app, '[data-testid="handoff-yes"]', 'yes');
    await untilReachable(async () => (await app.execute(PATH)) !== '/onboarding', 'leaving the sign-in screen', 20_000);
    assert.ok(await app.invoke('get_credential', { key: 'AUTH_TOKEN' }));
  });

  it('after a logout, signs in again in the same window with the balance known and sends a message', async () => {
    await app.execute(GO, ['/profile']);
    await click(app, '[data-testid="profile-logout"]', 'log out');
    await click(app, '[data-testid="logout-confirm"]', 'confirm');
    await pathIs(app, '/onboarding');
    await click(app, '[data-testid="signin-button"]', 'sign in');
    await pathIs(app, '/chat');
    await untilReachable(() => showsAccountBalance(app), "the account's balance in the title bar", 20_000);
    await untilReachable(() => app.execute(SEND, ['Hei fra e2e']), 'sending a message', 30_000);
    await untilReachable(
      async () => (await standIn.log()).some((e) => e.path === '/v1/chat/completions' && e.status === 200),
      'the answer of the proxy',
      30_000,
    );
    assert.doesNotMatch(await app.execute('return document.body.innerText'), CHAT_BLOCKED);
  });
});
