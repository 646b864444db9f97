import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { openAfterWelcome, startApp, until, windowsTitled } from './lib/app.mjs';
import { startStandIn } from './lib/standin.mjs';

// The PDF reports in the real program, signed in against the stand-in of the maker's services.
let standIn;

before(async () => {
  standIn = await startStandIn();
});
after(async () => {
  await standIn?.close();
});

const xdotool = (...args) =>
  new Promise((resolve) => execFile('xdotool', args, (error, stdout) => resolve(error ? '' : stdout.trim())));

// Answers the save dialog as a user would: the whole proposed name replaced by `path`, then Return.
async function answerSaveDialog(path) {
  const [id] = await until(() => windowsTitled('Save'), 'the save dialog', 30_000);
  await xdotool('windowfocus', '--sync', id);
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
      await openAfterWelcome(app, '/reports/klima');
      const button = '[data-testid=climate-report] button';
      await until(
        () => app.execute('const b = document.querySelector(arguments[0]); return !!b && !b.disabled;', [button]),
        'the report with its figures',
        30_000,
      );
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
