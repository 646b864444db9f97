// Insight figures in the real program against the stand-in:
//   the dashboard's render after its data arrives: from the last usage-history answer reaching the page
//   to the figures and the transactions painted                                     (target ≤ 200 ms)
//   the request log's CSV of its 500 rows: from the export click to the save dialog being asked for,
//   which is when the file is built whole                                            (target ≤ 50 ms)
// usage: scripts/test-session node bench/insight/run.mjs   (CORVINA_BIN names a test-seam build)
import { openAfterWelcome, startApp, until } from '../../e2e/lib/app.mjs';
import { answerSaveDialog } from '../../e2e/lib/saveDialog.mjs';
import { startStandIn } from '../../e2e/lib/standin.mjs';

const ROUNDS = 10;
const HISTORY_CALLS = 5; // four windows of the snapshot and the month's transactions
const MODEL = 'bench-history-model';

const standIn = await startStandIn();
await standIn.account({ preferredCulture: 'en-US' });
const now = Date.now();
for (let i = 0; i < 500; i++) {
  standIn.state.account.usage.push({
    at: new Date(now - i * 5_000).toISOString(),
    model: MODEL,
    original: 4000 + i,
    compressed: 1000 + i,
    completion: 200,
    charge: 0.0125,
    listprice: 0.05,
    gross: 0.03,
    customerSavings: 0.02,
    makerShare: 0.01,
    balanceAfter: 9.5,
  });
}

const stats = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], max: sorted.at(-1) };
};
const line = (label, { median, max }, target) =>
  `${label.padEnd(44)} median ${median.toFixed(1).padStart(6)} ms   max ${max.toFixed(1).padStart(6)} ms   target ≤ ${target} ms   ${max <= target ? 'ok' : 'OVER'}`;

const app = await startApp({ env: standIn.env });
try {
  await standIn.signInApp(app);
  await openAfterWelcome(app, '/green-ai');

  const dashboard = [];
  for (let round = 0; round < ROUNDS; round++) {
    const fault = await standIn.script({ match: { path: '/api/usage/history' }, hold: true, times: null });
    await openAfterWelcome(app, '/dashboard');
    await until(async () => ((await standIn.held())[fault] ?? 0) >= HISTORY_CALLS, 'the held history calls', 30_000);
    await app.execute(`
      window.__dataAt = 0;
      window.__paintedAt = 0;
      document.addEventListener('corvina:ipc-message', (e) => {
        if (e.detail.includes(${JSON.stringify(MODEL)})) window.__dataAt = performance.now();
      });
      const shown = () => {
        const t = document.querySelector('[data-testid=dashboard-transactions]');
        return !!document.querySelector('[data-testid=dashboard-savings]') && !!t && t.textContent.includes(${JSON.stringify(MODEL)});
      };
      const observer = new MutationObserver(() => {
        if (!shown()) return;
        observer.disconnect();
        requestAnimationFrame(() => requestAnimationFrame(() => (window.__paintedAt = performance.now())));
      });
      observer.observe(document.body, { childList: true, subtree: true, characterData: true });`);
    await standIn.clearScripts();
    const [dataAt, paintedAt] = await until(
      async () => {
        const times = await app.execute('return [window.__dataAt, window.__paintedAt]');
        return times[1] > 0 ? times : null;
      },
      'the dashboard figures',
      30_000,
    );
    dashboard.push(paintedAt - dataAt);
  }

  // 500 answers in the request log.
  const userId = await until(
    async () =>
      (
        await app.invoke('plugin:sql|select', {
          db: 'sqlite:kvx.db',
          query: "SELECT value FROM settings WHERE key = 'USER_ID'",
          values: [],
        })
      )[0]?.value,
    'the signed-in user id',
  );
  const sql = (query, values) => app.invoke('plugin:sql|execute', { db: 'sqlite:kvx.db', query, values });
  await sql(
    "INSERT INTO conversations (id, title, created_at, updated_at, user_id) VALUES ('bench-c', 'Bench', $1, $1, $2)",
    [new Date().toISOString(), userId],
  );
  await sql(
    `INSERT INTO messages (id, conv_id, role, content, ts, user_id, model_used, original_tokens, compressed_tokens,
       recall_count, customer_charge)
     WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600)
     SELECT 'bench-m' || i, 'bench-c', 'assistant', 'answer ' || i,
            strftime('%Y-%m-%dT%H:%M:%fZ', 'now', '-' || i || ' minutes'), $1, 'gpt-4o-mini "bench"',
            4000 + i, 1000 + i, i % 3, 0.000123 * i
       FROM n`,
    [userId],
  );
  await openAfterWelcome(app, '/logs/requests');
  await until(
    () => app.execute(`return document.querySelectorAll('[data-testid=request-log-table] tbody tr').length === 500`),
    'the 500 rows',
    30_000,
  );
  await app.execute(`
    window.__askedAt = 0;
    document.addEventListener('corvina:ipc', (e) => {
      if (!window.__askedAt && e.detail.includes('plugin:dialog|save')) window.__askedAt = performance.now();
    });`);
  const csv = [];
  for (let round = 0; round < ROUNDS; round++) {
    const elapsed = app.executeAsync(`
      const done = arguments[arguments.length - 1];
      window.__askedAt = 0;
      const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Export CSV');
      const start = performance.now();
      button.click();
      const wait = () => (window.__askedAt ? done(window.__askedAt - start) : setTimeout(wait, 1));
      wait();`);
    const ms = await elapsed;
    await answerSaveDialog(null);
    csv.push(ms);
  }

  console.log(line('dashboard render after its data arrives', stats(dashboard), 200));
  console.log(line("request log's CSV of its 500 rows", stats(csv), 50));
} finally {
  await app.close();
  await standIn.close();
}
