import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { openAfterWelcome, startApp, startWindowManager, until, windowsTitled } from './lib/app.mjs';
import { startStandIn } from './lib/standin.mjs';

// The PDF reports in the real program, signed in against the stand-in of the maker's services. A window
// manager runs so that the save dialog gets the keyboard as it opens, as on a desktop.
let standIn;
let windowManager;

before(async () => {
  standIn = await startStandIn();
  windowManager = await startWindowManager();
});
after(async () => {
  windowManager?.kill();
  await standIn?.close();
});

const xdotool = (...args) =>
  new Promise((resolve) => execFile('xdotool', args, (error, stdout) => resolve(error ? '' : stdout.trim())));

// Answers the save dialog as a user would: the whole proposed name replaced by `path`, then Return.
async function answerSaveDialog(path) {
  const id = await until(() => windowsTitled('Save')[0], 'the save dialog', 30_000);
  await xdotool('windowactivate', '--sync', id);
  await until(async () => (await xdotool('getactivewindow')) === id, 'the save dialog to take the keyboard', 30_000);
  await xdotool('key', '--clearmodifiers', 'ctrl+a');
  await xdotool('type', '--delay', '20', path);
  await xdotool('key', '--clearmodifiers', 'Return');
  await until(() => windowsTitled('Save').length === 0, 'the save dialog to close', 30_000);
}

async function pdfText(bytes) {
  const { getDocument } = await import('../ui/node_modules/pdfjs-dist/legacy/build/pdf.mjs');
  const doc = await getDocument({ data: new Uint8Array(bytes), isEvalSupported: false }).promise;
  const texts = [];
  for (let n = 1; n <= doc.numPages; n += 1) {
    const content = await (await doc.getPage(n)).getTextContent();
    texts.push(content.items.map((item) => item.str ?? '').join('\n'));
  }
  await doc.destroy();
  return texts.join('\n');
}

// Opens a report screen of a signed-in user who has finished the welcome and waits for its PDF button
// to be ready. The page that was there before may still write its own settings (without the finished
// welcome) as it goes, which sends the new page to the welcome: then the step is repeated.
async function openReport(app, path, testId) {
  const button = `[data-testid=${testId}] button`;
  for (let attempt = 0; attempt < 4; attempt++) {
    await openAfterWelcome(app, path);
    const state = await until(
      async () => {
        try {
          if (new URL(await app.url()).pathname === '/welcome') return 'welcome';
          return (await app.execute('const b = document.querySelector(arguments[0]); return !!b && !b.disabled;', [button])) && 'ready';
        } catch {
          return false; // between two pages
        }
      },
      'the report with its figures',
      30_000,
    );
    if (state === 'ready') return button;
  }
  throw new Error(`could not open ${path}`);
}

const auditRows = (app) =>
  app.invoke('plugin:sql|select', {
    db: 'sqlite:kvx.db',
    query: 'SELECT action, details FROM audit_log ORDER BY ts',
    values: [],
  });

describe('reports', () => {
  it('writes the climate report through the save dialog and records the export', async () => {
    const app = await startApp({ env: standIn.env });
    try {
      await standIn.signInApp(app);
      const button = await openReport(app, '/reports/klima', 'climate-report');
      assert.deepEqual(await auditRows(app), []);

      const target = join(app.home.root, 'exports', 'klima.pdf');
      mkdirSync(join(app.home.root, 'exports'));
      await app.execute('document.querySelector(arguments[0]).click()', [button]);
      await answerSaveDialog(target);

      await until(
        async () => (await app.execute("return document.querySelector('[data-testid=report-saved]')?.textContent ?? ''")).includes(target),
        'the saved path on screen',
        30_000,
      );
      assert.ok(existsSync(target));
      const text = await pdfText(readFileSync(target));
      // The stand-in's profile speaks Norwegian.
      assert.match(text, /Klimarapport/);
      assert.match(text, /CO₂ unngått/);
      assert.match(text, /Periode: Denne måneden/);
      assert.match(text, /Side 1 av 1/);
      await until(async () => (await auditRows(app)).length === 1, 'the audit row', 30_000);
      assert.deepEqual(await auditRows(app), [{ action: 'export.pdf.klima', details: 'period=month' }]);
    } finally {
      await standIn.signOutApp(app).catch(() => {});
      await app.close();
    }
  });
});
