// The lab's built-in tests in the real program against the stand-in's proxy: each test under each
// stand-in mode that bears on it ends with the pass or fail and the verdict its scoring rules give
// (the table is in lab.grid.mjs). Test builds shorten the tests' pauses between turns.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { openAfterWelcome, startApp, until } from './lib/app.mjs';
import { startStandIn } from './lib/standin.mjs';
import { DEFAULT_MODES } from '../tools/stand-in/server.mjs';
import { chatRequests, GRID } from './lab.grid.mjs';

// Clicks the first button whose text or accessible name starts with `label`.
const CLICK = `
  const [label] = arguments;
  const button = [...document.querySelectorAll('button')].find((b) =>
    (b.getAttribute('aria-label') || b.textContent || '').trim().startsWith(label));
  if (!button) return false;
  button.click();
  return true;
`;

describe('lab grid against the stand-in', () => {
  let standIn;
  let app;

  before(async () => {
    standIn = await startStandIn();
    // English screens, and credits enough for every run of the grid.
    await standIn.account({ preferredCulture: 'en-US', balance: 1000 });
    app = await startApp({ env: standIn.env });
    // Signed in with a finished welcome, as the frame requires for the lab's route.
    await standIn.signInApp(app);
    await app.execute(`localStorage.setItem('kvx_lab_pause_scale', '0')`);
    await openAfterWelcome(app, '/lab');
    await until(() => app.execute(`return !!document.querySelector('[data-testid=lab-chooser]')`).catch(() => false), 'the lab screen', 30_000);
  });
  after(async () => {
    // The keyring outlives the program inside a test session: a later file must not start signed in.
    if (app) await standIn.signOutApp(app).catch(() => {});
    await app?.close();
    await standIn?.close();
  });

  async function choose(name) {
    await until(() => app.execute(`return !!document.querySelector('[data-testid=lab-chooser]')`), 'the test chooser');
    await app.execute(`document.querySelector('[data-testid=lab-chooser]').click()`);
    await until(() => app.execute(CLICK, [name]), `test ${name} in the list`);
  }

  const state = () =>
    app.execute(`return {
      running: [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Cancel'),
      status: document.querySelector('[data-testid=lab-status]')?.textContent ?? null,
      verdict: document.querySelector('[data-testid=lab-verdict]')?.textContent ?? null,
      output: document.querySelector('[data-testid=lab-output]')?.textContent ?? '',
    }`);

  for (const row of GRID) {
    const label = `${row.test} — ${row.fault ? JSON.stringify(row.fault) : JSON.stringify(row.mode)}`;
    it(label, async () => {
      await standIn.clearScripts();
      await standIn.mode({ ...DEFAULT_MODES, ...row.mode });
      let held = null;
      if (row.fault?.failAt) await standIn.script({ match: chatRequests, nth: row.fault.failAt, times: 1, status: 500, body: '{"error":"boom"}' });
      if (row.fault?.cancelAt) held = await standIn.script({ match: chatRequests, nth: row.fault.cancelAt, times: 1, hold: true });
      if (row.fault?.allFail) await standIn.script({ match: { path: '/*' }, times: null, status: 500, body: 'down' });

      // A run that an earlier case left going is cancelled first, so cases never depend on each other.
      if ((await state()).running) {
        await app.execute(CLICK, ['Cancel']);
        await until(async () => !(await state()).running, 'the earlier run to end', 150_000);
      }
      await choose(row.test);
      assert.ok(await app.execute(CLICK, [`Run Test — ${row.test}`]), 'the run button');
      await until(async () => (await state()).running, 'the run to start');
      if (held) {
        await until(async () => ((await standIn.held())[held] ?? 0) > 0, 'the held request', 60_000);
        assert.ok(await app.execute(CLICK, ['Cancel']));
        await standIn.release(held);
      }
      const end = await until(async () => {
        const now = await state();
        return !now.running && now.status ? now : null;
      }, 'the run to end', 120_000);

      assert.match(end.status, row.ok ? /^Passed/ : /^Failed/, end.output);
      if (row.verdict) assert.match(end.verdict.replace(/^Verdict:\s*/i, ''), row.verdict, end.output);
      else assert.equal(end.verdict, null);
      if (row.output) assert.match(end.output, row.output);
    });
  }
});
