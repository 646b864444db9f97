import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, afterEach, before, beforeEach, describe, it } from 'node:test';
import { startApp, until } from './lib/app.mjs';
import { showRoute } from './lib/routes.mjs';
import { answerSaveDialog } from './lib/saveDialog.mjs';
import { startStandIn } from './lib/standin.mjs';

// The dashboard, the reports hub, the compliance export and the audit log in the real program, against
// the stand-in of the maker's services.
let standIn;
let app;
let folder;

before(async () => {
  standIn = await startStandIn();
});
after(async () => {
  await standIn?.close();
});
beforeEach(async () => {
  await standIn.reset();
  await standIn.account({ preferredCulture: 'en-US' });
  folder = mkdtempSync(join(tmpdir(), 'corvina-e2e-insight-'));
});
afterEach(async () => {
  if (app) await standIn.signOutApp(app).catch(() => {});
  await app?.close();
  app = undefined;
  rmSync(folder, { recursive: true, force: true });
});

async function open(path, ready) {
  app = await startApp({ env: standIn.env });
  await standIn.signInApp(app);
  await showRoute(app, path, ready);
}

// The page's text, to say what was on screen when a wait ran out.
const screenText = () =>
  app.execute('return location.pathname + " " + document.body.innerHTML.length + " " + document.body.innerText').catch((e) => String(e));
const untilShown = (predicate, what, timeoutMs) =>
  until(predicate, what, timeoutMs).catch(async (error) => {
    throw new Error(`${error.message}; on screen: ${(await screenText()).slice(0, 1500)}`);
  });

const textOf = (testId) =>
  app.execute(`return document.querySelector('[data-testid="${testId}"]')?.textContent ?? null`).catch(() => null);

// Clicks the enabled, visible button whose text begins with `label`, once there is one.
const clickButton = (label) =>
  until(
    () =>
      app
        .execute(
          `const b = [...document.querySelectorAll('button')].find((x) => x.textContent.trim().startsWith(arguments[0]));
          if (!b || b.disabled || b.offsetParent === null) return false;
          b.click();
          return true;`,
          [label],
        )
        .catch(() => false),
    `the button "${label}"`,
    30_000,
  );

const usage = (model, at = new Date()) => ({
  at: at.toISOString(),
  model,
  original: 4000,
  compressed: 1000,
  completion: 200,
  charge: 0.0125,
  listprice: 0.05,
  gross: 0.03,
  customerSavings: 0.02,
  makerShare: 0.01,
  balanceAfter: 9.5,
});

describe('insight', () => {
  it("shows the stand-in's usage history on the dashboard", async () => {
    standIn.state.account.usage.push(usage('e2e-history-model'));
    await open('/dashboard', '[data-testid=dashboard-subtitle]');
    const table = await untilShown(
      async () => {
        const text = await textOf('dashboard-transactions');
        return text?.includes('e2e-history-model') ? text : null;
      },
      'the history on the dashboard',
      45_000,
    );
    assert.match(table, /75%/);
    assert.equal(await textOf('dashboard-degraded'), null);
  });

  it('says the figures could not be fetched when the history answers 503', async () => {
    standIn.state.account.usage.push(usage('e2e-hidden-model'));
    await standIn.script({ match: { path: '/api/usage/history' }, status: 503, body: 'down', times: null });
    await open('/dashboard', '[data-testid=dashboard-subtitle]');
    const text = await untilShown(() => textOf('dashboard-degraded'), 'the degraded notice', 45_000);
    assert.match(text, /could not be fetched/);
    assert.equal(await textOf('dashboard-savings'), null);
  });

  it('writes the XBRL export through the save dialog and lists it in the audit log', async () => {
    const target = join(folder, 'esrs-e1.xbrl');
    await open('/reports', '[data-testid=hub-reports]');
    await clickButton('Compliance Export (XBRL)');
    await until(async () => (await app.url()).endsWith('/reports/compliance'), 'the compliance view', 30_000);
    await until(() => textOf('compliance-preview'), 'the preview', 45_000);
    await clickButton('Generate XBRL XML');
    await answerSaveDialog(target);
    await until(
      async () =>
        (await app.execute(`return document.body.textContent.includes(arguments[0])`, [target]).catch(() => false)) &&
        existsSync(target),
      'the saved file',
      30_000,
    );
    const xml = readFileSync(target, 'utf8');
    assert.match(xml, /<esrs:TokensConsumed contextRef="C_PERIOD"/);
    execFileSync('xmllint', ['--noout', target]);

    await showRoute(app, '/logs/audit', '[data-testid=log-audit]');
    const audit = await until(
      async () => {
        const text = await textOf('audit-log-table');
        return text?.includes('export.xbrl.compliance') ? text : null;
      },
      'the export in the audit log',
      30_000,
    );
    assert.match(audit, /Exportexport\.xbrl\.compliance/);
    assert.match(audit, /period=year/);
  });
});
