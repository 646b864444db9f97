// Time to produce the model distribution report's PDF in the real program: 80 models, three A4 pages,
// with the bundled DejaVu Sans faces embedded (target ≤ 500 ms).
//
// The time runs from the click on "Generate PDF" until the page asks the host for the save dialog,
// which it does once the whole file is built; the dialog is then cancelled and the click repeated.
// The first run also loads the PDF writer's chunk and the font files; the others find them loaded.
//
// usage: scripts/test-session node bench/insight/report-pdf.mjs [runs]   (CORVINA_BIN names a test build)
import { execFile, spawn } from 'node:child_process';
import { openAfterWelcome, startApp, until, windowsTitled } from '../../e2e/lib/app.mjs';
import { startStandIn } from '../../e2e/lib/standin.mjs';

const MODELS = 80;
const runs = Number(process.argv[2] ?? 10);
const xdotool = (...args) =>
  new Promise((resolve) => execFile('xdotool', args, (error, stdout) => resolve(error ? '' : stdout.trim())));

// A window manager gives the save dialog the keyboard, so Escape reaches it.
const windowManager = spawn('openbox', ['--sm-disable'], { stdio: 'ignore' });
await new Promise((resolve) => setTimeout(resolve, 500));
const standIn = await startStandIn();
await standIn.account({ preferredCulture: 'en-US' });
const app = await startApp({ env: standIn.env });
const sql = (query, values = []) => app.invoke('plugin:sql|execute', { db: 'sqlite:kvx.db', query, values });
try {
  await app.invoke('store_credential', { key: 'CORVINA_API_KEY', value: 'sk-bench-proxy' });
  await app.invoke('plugin:sql|load', { db: 'sqlite:kvx.db' });
  await openAfterWelcome(app, '/chat');
  await until(() => app.execute("return document.documentElement.hasAttribute('data-corvina-ready')"), 'the frame', 30_000);
  await sql("INSERT OR REPLACE INTO settings (key, value) VALUES ('USER_ID', 'bench-user')");
  await sql(
    "INSERT OR REPLACE INTO conversations (id, title, created_at, updated_at, user_id) VALUES ('bench', 'Bench', 't', 't', 'bench-user')",
  );
  for (let i = 0; i < MODELS; i++) {
    await sql(
      `INSERT OR REPLACE INTO messages (id, conv_id, role, content, ts, user_id, model_used, compressed_tokens,
         customer_charge, customer_savings) VALUES ($1, 'bench', 'assistant', '', $2, 'bench-user', $3, $4, $5, $6)`,
      [`bench-${i}`, new Date(Date.UTC(2026, 11, 1, 0, i)).toISOString(), `model-${String(i).padStart(3, '0')}-instruct`, 1000 + i, 0.01 * i, 0.002 * i],
    );
  }
  await openAfterWelcome(app, '/reports/models');
  const button = '[data-testid=models-report] button';
  const ready = () => app.execute('const b = document.querySelector(arguments[0]); return !!b && !b.disabled;', [button]);
  await until(ready, 'the model report', 30_000);
  const rows = await app.execute("return document.querySelectorAll('[data-testid=models-table] tbody tr').length");
  if (rows !== MODELS) throw new Error(`expected ${MODELS} model rows, found ${rows}`);

  const times = [];
  for (let run = 0; run < runs; run++) {
    await app.execute(
      `window.__pdfAsked = null;
      const onCall = (e) => {
        if (String(e.detail).includes('plugin:dialog|save')) {
          window.__pdfAsked = performance.now();
          document.removeEventListener('corvina:ipc', onCall, true);
        }
      };
      document.addEventListener('corvina:ipc', onCall, true);
      window.__pdfClicked = performance.now();
      document.querySelector(arguments[0]).click();`,
      [button],
    );
    const elapsed = await until(
      () => app.execute('return window.__pdfAsked === null ? null : window.__pdfAsked - window.__pdfClicked'),
      'the save dialog request',
      60_000,
    );
    times.push(elapsed);
    const id = await until(() => windowsTitled('Save')[0], 'the save dialog', 30_000);
    await xdotool('windowactivate', '--sync', id);
    await xdotool('key', '--clearmodifiers', 'Escape');
    await until(() => windowsTitled('Save').length === 0, 'the dialog to close', 30_000);
    await until(ready, 'the button again', 30_000);
  }
  const warm = times.slice(1).sort((a, b) => a - b);
  const median = warm[Math.floor(warm.length / 2)] ?? times[0];
  const worst = warm.at(-1) ?? times[0];
  console.log(`three-page model report PDF (${MODELS} models, fonts embedded), real program, ${runs} runs`);
  console.log(`first run (loads the PDF chunk and fonts)  ${times[0].toFixed(0).padStart(6)} ms`);
  console.log(`later runs: median                          ${median.toFixed(0).padStart(6)} ms   target ≤ 500 ms   ${median <= 500 ? 'ok' : 'OVER'}`);
  console.log(`later runs: slowest                         ${worst.toFixed(0).padStart(6)} ms`);
} finally {
  await app.close();
  await standIn.close();
  windowManager.kill();
}
