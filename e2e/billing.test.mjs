import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { openAfterWelcome, startApp, until } from './lib/app.mjs';
import { OPENER_DIR, startStandIn } from './lib/standin.mjs';

// Credits in the real program against the stand-in: buying opens the stand-in's checkout page through
// the test opener, a refund lowers the balance once, and an automatic top-up change made while the
// service is unreachable waits in the outbox without overriding a later direct change.
let standIn;
let scratch;

before(async () => {
  standIn = await startStandIn();
  scratch = mkdtempSync(join(tmpdir(), 'corvina-billing-e2e-'));
});
after(async () => {
  await standIn?.close();
  rmSync(scratch, { recursive: true, force: true });
});

const openerLog = () => join(scratch, 'opener.log');
const opened = () => {
  try {
    return readFileSync(openerLog(), 'utf8').split('\n').filter(Boolean);
  } catch {
    return [];
  }
};

const text = (app) => app.execute('return document.body.innerText');
const clickButton = (app, label) =>
  app.execute(
    `const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === arguments[0] && !x.disabled);
     if (!b) return false; b.click(); return true;`,
    [label],
  );
// Clicks the button once it is there and enabled. When it never comes, the error tells what the page
// showed instead, and a screenshot is left in the temporary folder.
async function press(app, label, what = label) {
  try {
    await until(() => clickButton(app, label), `the button ${what}`, 30_000);
  } catch (error) {
    const shown = await text(app).catch(() => '?');
    const picture = join(tmpdir(), `corvina-billing-${Date.now()}.png`);
    await app.screenshot().then((png) => writeFileSync(picture, png, 'base64'), () => {});
    throw new Error(`${error.message}; ${await app.url().catch(() => '?')} showed (${picture}):\n${shown.slice(0, 600)}`, { cause: error });
  }
}

// A signed-in window that has finished its welcome, showing `path`, in English (the language follows
// the account's profile).
async function signedIn(path) {
  await standIn.account({ preferredCulture: 'en-US' });
  const app = await startApp({
    env: { ...standIn.env, PATH: `${OPENER_DIR}:${process.env.PATH}`, CORVINA_TEST_OPENER_LOG: openerLog() },
  });
  await standIn.signInApp(app);
  await openAfterWelcome(app, path);
  return app;
}

const requests = async (method, path) =>
  (await standIn.log()).filter((entry) => entry.method === method && entry.path.split('?')[0] === path);

describe('credits and billing', () => {
  it('buys credits through the checkout page the stand-in offers', async () => {
    await standIn.reset();
    const app = await signedIn('/credit-balance');
    try {
      await press(app, 'Buy Credits');
      await press(app, '$25');
      await press(app, 'Continue to checkout');
      await until(() => opened().some((line) => line.includes('/checkout/')), 'the checkout page opened', 20_000);
      const [create] = await requests('POST', '/api/checkout/create');
      assert.ok(create, 'a checkout session was asked for');
      await until(async () => !(await text(app)).includes('Continue to checkout'), 'the dialog closed');
    } finally {
      await standIn.signOutApp(app);
      await app.close();
    }
  });

  it('keeps the chosen amount between openings, and a checkout left with its dialog opens nothing', async () => {
    await standIn.reset();
    const app = await signedIn('/credit-balance');
    const pressed = (label) =>
      app.execute(
        `const b = [...document.querySelectorAll('[role=dialog] button')].find((x) => x.textContent.trim() === arguments[0]);
         return b ? b.getAttribute('aria-pressed') : null;`,
        [label],
      );
    const dialogShown = () => app.execute(`return !!document.querySelector('[role=dialog]')`);
    const checkoutsOpened = () => opened().filter((line) => line.includes('/checkout/')).length;
    try {
      await press(app, 'Buy Credits');
      await press(app, '$25');
      await press(app, 'Cancel');
      await until(async () => !(await dialogShown()), 'the dialog closed');
      await press(app, 'Buy Credits', 'Buy Credits, again');
      await until(async () => (await pressed('$25')) === 'true', 'the amount chosen before');

      const before = checkoutsOpened();
      const hold = await standIn.script({ match: { method: 'POST', path: '/api/checkout/create' }, hold: true, times: 1 });
      await press(app, 'Continue to checkout');
      await until(async () => (await text(app)).includes('Opening checkout…'), 'the checkout asked for');
      // A release before the request reaches the stand-in would leave it held for ever.
      await until(async () => (await requests('POST', '/api/checkout/create')).some((e) => e.held), 'the checkout held');
      await app.execute(`document.querySelector('[role=dialog] button[aria-label="Close"]').click()`);
      await until(async () => !(await dialogShown()), 'the dialog closed while the checkout runs');
      await press(app, 'Buy Credits', 'Buy Credits, reopened');
      await standIn.release(hold);
      await until(async () => (await requests('POST', '/api/checkout/create')).some((e) => e.status === 200), 'the late answer');
      await new Promise((resolve) => setTimeout(resolve, 1_500));
      assert.ok(await dialogShown(), 'the reopened dialog stays');
      assert.equal(checkoutsOpened(), before);

      await press(app, 'Continue to checkout', 'Continue to checkout, again');
      await until(() => checkoutsOpened() === before + 1, 'one checkout page opened', 20_000);
      await new Promise((resolve) => setTimeout(resolve, 1_000));
      assert.equal(checkoutsOpened(), before + 1);
    } finally {
      await standIn.signOutApp(app);
      await app.close();
    }
  });

  it('refunds the purchased part of the balance once', async () => {
    await standIn.reset();
    await standIn.account({ balance: 5, bonusRemainingUsd: 3 });
    const app = await signedIn('/credit-balance');
    try {
      await press(app, 'Request refund');
      await until(async () => (await text(app)).includes('This refunds 2.0000 USD'), 'the refundable amount');
      await press(app, 'Confirm refund');
      await until(async () => (await text(app)).includes('Refund initiated.'), 'the refund');
      assert.equal((await requests('POST', '/api/refund/request')).length, 1);
      assert.equal((await standIn.account()).balance, 3);
      await until(async () => !(await text(app)).includes('Request refund'), 'the refund button to go');
    } finally {
      await standIn.signOutApp(app);
      await app.close();
    }
  });

  it('offers no second refund while one runs, also after the page was left and opened again', async () => {
    await standIn.reset();
    await standIn.account({ balance: 6, bonusRemainingUsd: 3 });
    const app = await signedIn('/credit-balance');
    const go = (path) => app.execute(`history.pushState({}, '', arguments[0]); dispatchEvent(new PopStateEvent('popstate'));`, [path]);
    const refundButton = () =>
      app.execute(`const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim() === 'Request refund');
        return b ? (b.disabled ? 'disabled' : 'enabled') : 'absent';`);
    try {
      const hold = await standIn.script({ match: { method: 'POST', path: '/api/refund/request' }, hold: true, times: 1 });
      await press(app, 'Request refund');
      await press(app, 'Confirm refund');
      await until(async () => (await text(app)).includes('Processing refund…'), 'the refund running');
      await app.execute(`document.querySelector('[role=dialog] button[aria-label="Close"]').click()`);
      assert.equal(await refundButton(), 'disabled');
      await go('/dashboard');
      await until(async () => (await refundButton()) === 'absent', 'the page left');
      await go('/credit-balance');
      await until(async () => (await refundButton()) !== 'absent', 'the page again');
      assert.equal(await refundButton(), 'disabled');
      await standIn.release(hold);
      await until(async () => (await standIn.account()).balance === 3, 'the refund done');
      await until(async () => (await refundButton()) === 'absent', 'the button gone with the refundable part');
      assert.equal((await requests('POST', '/api/refund/request')).length, 1);
    } finally {
      await standIn.signOutApp(app);
      await app.close();
    }
  });

  it('queues a top-up change while the service is unreachable and never lets it override a later one', async () => {
    await standIn.reset();
    await standIn.account({ autotopup: { enabled: false, triggerUsd: 5, lastPurchaseUsd: 25 } });
    const app = await signedIn('/credit-balance');
    const drain = () => app.execute("window.dispatchEvent(new Event('focus'))");
    const { access_token: token } = await standIn.tokens();
    // What the service holds, read as the program would read it.
    const serviceSays = async () => {
      const answer = await app.invoke('http_request', {
        req: { url: 'https://tamrik.no/api/me/autotopup', method: 'GET', headers: { Authorization: `Bearer ${token}` }, body: null },
      });
      return JSON.parse(answer.body).enabled;
    };
    try {
      // Refused: the change is queued, and delivered once the service is back.
      const refusal = await standIn.script({ match: { method: 'PUT', path: '/api/me/autotopup' }, preset: 'refuse', times: null });
      await press(app, 'Enable');
      await until(async () => (await text(app)).includes('No connection to Tamrik'), 'the network error');
      void refusal;
      await standIn.clearScripts();
      await until(async () => (await drain(), await serviceSays()) === true, 'the queued change delivered', 30_000);

      // Queued again (on), then overtaken by two direct changes (on, then off): the direct success
      // withdraws the queued change, so the service stays off. The card still shows its own last
      // confirmed state (off), as a queued change is not shown as applied.
      await standIn.script({ match: { method: 'PUT', path: '/api/me/autotopup' }, preset: 'refuse', times: 1 });
      await press(app, 'Enable', 'Enable, refused');
      await until(async () => (await text(app)).includes('No connection to Tamrik'), 'the second network error');
      await press(app, 'Enable', 'Enable, sent directly');
      await until(async () => (await text(app)).includes('Saved'), 'the direct change');
      await press(app, 'Disable');
      await until(async () => (await serviceSays()) === false, 'the second direct change');
      const puts = (await requests('PUT', '/api/me/autotopup')).length;
      for (let i = 0; i < 3; i++) {
        await drain();
        await new Promise((resolve) => setTimeout(resolve, 500));
      }
      assert.equal(await serviceSays(), false);
      assert.equal((await requests('PUT', '/api/me/autotopup')).length, puts);
    } finally {
      await standIn.signOutApp(app);
      await app.close();
    }
  });
});
