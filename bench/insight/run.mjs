// Insight figures in the real program against the stand-in:
//   the dashboard's render after its data arrives: from the last answer of a network request to reach
//   the page before the figures show (the usage history is held back until the view waits for it; the
//   Green AI factors follow it) to the figures and the month's transactions painted  (target ≤ 200 ms)
//   the request log's CSV of its 500 rows: from the export click to the save dialog being asked for,
//   which is when the file is built whole                                            (target ≤ 50 ms)
// usage: scripts/test-session node bench/insight/run.mjs [--verbose]   (CORVINA_BIN names a test-seam build)
import { openAfterWelcome, startApp, until } from '../../e2e/lib/app.mjs';
import { showRoute } from '../../e2e/lib/routes.mjs';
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

const verbose = process.argv.includes('--verbose');
const stats = (values) => {
  if (verbose) console.log(values.map((v) => v.toFixed(1)).join(' '));
  const sorted = [...values].sort((a, b) => a - b);
  return { median: sorted[Math.floor(sorted.length / 2)], max: sorted.at(-1) };
};
const line = (label, { median, max }, target) =>
  `${label.padEnd(44)} median ${median.toFixed(1).padStart(6)} ms   max ${max.toFixed(1).padStart(6)} ms   target ≤ ${target} ms   ${max <= target ? 'ok' : 'OVER'}`;

const app = await startApp({ env: standIn.env });
try {
  await standIn.signInApp(app);

  const dashboard = [];
  for (let round = 0; round < ROUNDS; round++) {
    // From another page, so that every round loads the dashboard afresh.
    await showRoute(app, '/green-ai', '[data-testid=green-ai]');
    const fault = await standIn.script({ match: { path: '/api/usage/history' }, hold: true, times: null });
    // Only the dashboard asks for the history; a page that went to the welcome screen is opened again.
    for (let attempt = 0; ; attempt++) {
      await openAfterWelcome(app, '/dashboard');
      const held = await until(
        async () => ((await standIn.held())[fault] ?? 0) >= HISTORY_CALLS,
        'the held history calls',
        20_000,
      ).catch(async (error) => {
        if (attempt < 3) return false;
        throw new Error(`${error.message} in round ${round}: ${JSON.stringify(await standIn.held())} at ${await app.url()}`);
      });
      if (held) break;
    }
    await app.execute(`
      window.__dataAt = 0;
      window.__shownAt = 0;
      window.__paintedAt = 0;
      window.__gaps = [];
      // Main-thread tasks longer than 30 ms, seen as gaps in a 5 ms heartbeat.
      {
        let last = performance.now();
        window.__beat = setInterval(() => {
          const now = performance.now();
          if (now - last > 30) window.__gaps.push([last, now - last]);
          last = now;
        }, 5);
      }
      document.addEventListener('corvina:ipc-message', (e) => {
        // Every answer of a host request until the figures show, so the last one is known.
        if (!window.__shownAt && e.detail.includes('"status"')) window.__dataAt = performance.now();
      });
      const shown = () => {
        const t = document.querySelector('[data-testid=dashboard-transactions]');
        return !!document.querySelector('[data-testid=dashboard-savings]') && !!t && t.textContent.includes(${JSON.stringify(MODEL)});
      };
      const observer = new MutationObserver(() => {
        if (!shown()) return;
        observer.disconnect();
        window.__shownAt = performance.now();
        requestAnimationFrame(() => requestAnimationFrame(() => (window.__paintedAt = performance.now())));
      });
      observer.observe(document.body, { childList: true, subtree: true, characterData: true });`);
    await standIn.clearScripts();
    const [dataAt, shownAt, paintedAt] = await until(
      async () => {
        const times = await app.execute('return [window.__dataAt, window.__shownAt, window.__paintedAt]');
        return times[2] > 0 ? times : null;
      },
      'the dashboard figures',
      30_000,
    );
    const gaps = await app.execute('clearInterval(window.__beat); return window.__gaps');
    if (verbose) {
      const longest = Math.max(0, ...gaps.filter(([t]) => t >= dataAt && t <= shownAt).map(([, g]) => g));
      console.log(
        `in the page ${(shownAt - dataAt).toFixed(0)} ms (longest task ${longest.toFixed(0)} ms), painted ${(paintedAt - shownAt).toFixed(0)} ms later`,
      );
    }
    dashboard.push(paintedAt - dataAt);
  }
  console.log(line('dashboard render after its data arrives', stats(dashboard), 200));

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
  await showRoute(app, '/logs/requests', '[data-testid=request-log-table]');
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
    // The dialog has answered once the button can be pressed again.
    await until(
      () =>
        app.execute(
          `return [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Export CSV' && !b.disabled)`,
        ),
      'the dialog to close',
    );
    csv.push(ms);
  }

  console.log(line("request log's CSV of its 500 rows", stats(csv), 50));
} finally {
  await app.close();
  await standIn.close();
}
