// The SQL service through the real page bridge: 100,000 message rows inserted, 10,000 selected.
// usage: CORVINA_BIN=build/test/host/corvina scripts/test-session node bench/sql/sql_bridge.mjs
import { loadavg } from 'node:os';
import { PAGE_BRIDGE, startApp } from '../../e2e/lib/app.mjs';

const load = () => `load ${loadavg()[0].toFixed(2)}`;

const app = await startApp();
await app.setTimeouts({ script: 600_000 });
try {
  const result = await app.executeAsync(`${PAGE_BRIDGE}
    const done = arguments[0];
    // A database of its own: the page sets up kvx.db with the real schema at start.
    const db = 'sqlite:bench.db';
    const sql = (query, values = []) => invoke('plugin:sql|execute', { db, query, values });
    const select = (query, values = []) => invoke('plugin:sql|select', { db, query, values });
    const content = 'A message of a realistic length, with some æøå in it. '.repeat(4);
    const row = (i, conv) => [crypto.randomUUID(), conv, i % 2 ? 'assistant' : 'user', content + i,
      new Date(1700000000000 + i * 1000).toISOString(), i % 7, 0];
    const insert = 'INSERT INTO messages (id, conv_id, role, content, ts, tokens_saved, recall_count) VALUES ($1, $2, $3, $4, $5, $6, $7)';
    (async () => {
      try {
        await invoke('plugin:sql|load', { db });
        await sql('CREATE TABLE IF NOT EXISTS messages (id TEXT PRIMARY KEY, conv_id TEXT NOT NULL, role TEXT NOT NULL, content TEXT NOT NULL, ts TEXT NOT NULL, tokens_saved INTEGER, recall_count INTEGER)');
        await sql('CREATE INDEX IF NOT EXISTS messages_conv ON messages (conv_id, ts)');
        for (let i = 0; i < 200; i++) await sql(insert, row(i, 'warm-up'));

        // Bulk: one transaction, the calls sent without waiting for each answer.
        let t = performance.now();
        await sql('BEGIN');
        await Promise.all(Array.from({ length: 100000 }, (_, i) => sql(insert, row(i, 'conv-' + (i % 10)))));
        await sql('COMMIT');
        const insertInTransaction = performance.now() - t;

        // The same rows as 200 statements of 500 rows each.
        const perStatement = 500;
        const many = insert.split(' VALUES ')[0] + ' VALUES ' + Array.from({ length: perStatement }, (_, r) =>
          '(' + Array.from({ length: 7 }, (_, c) => '$' + (r * 7 + c + 1)).join(', ') + ')').join(', ');
        t = performance.now();
        await sql('BEGIN');
        await Promise.all(Array.from({ length: 100000 / perStatement }, (_, s) =>
          sql(many, Array.from({ length: perStatement }, (_, r) => row(s * perStatement + r, 'bulk-' + (s % 10))).flat())));
        await sql('COMMIT');
        const insertMultiRow = performance.now() - t;

        // The same rows as statement lists: 20 calls of 5,000 statements each, so the bridge's cost per
        // call is paid 20 times instead of 100,000.
        const perList = 5000;
        t = performance.now();
        await sql('BEGIN');
        await Promise.all(Array.from({ length: 100000 / perList }, (_, s) =>
          invoke('plugin:sql|execute', { db, statements: Array.from({ length: perList }, (_, r) =>
            ({ query: insert, values: row(s * perList + r, 'list-' + (s % 10)) })) })));
        await sql('COMMIT');
        const insertLists = performance.now() - t;

        // Each insert its own transaction, as a chat saves one message at a time.
        t = performance.now();
        await Promise.all(Array.from({ length: 10000 }, (_, i) => sql(insert, row(i, 'single'))));
        const insertEachCommitted = performance.now() - t;

        t = performance.now();
        const rows = await select('SELECT * FROM messages WHERE conv_id = $1 ORDER BY ts', ['conv-3']);
        const select10k = performance.now() - t;
        // The compact wire form the page's Database.select asks for, rebuilt into records as it does.
        const medianOf = (xs) => xs.sort((a, b) => a - b)[Math.floor(xs.length / 2)];
        // When the answer's text reached the page, before the page reads it: the host's share and
        // WebKit's message to the page, apart from the page's own reading.
        let arrived = 0;
        document.addEventListener('corvina:ipc-message', () => (arrived = performance.now()), { capture: true });
        const timed = async (compact) => {
          const runs = [];
          const arrivals = [];
          for (let i = 0; i < 5; i++) {
            const start = performance.now();
            const answer = await invoke('plugin:sql|select', { db, query: 'SELECT * FROM messages WHERE conv_id = $1 ORDER BY ts', values: ['conv-3'], compact });
            if (compact) answer.rows.map((values) => { const r = {}; answer.columns.forEach((c, i) => (r[c] = values[i])); return r; });
            runs.push(performance.now() - start);
            arrivals.push(arrived - start);
          }
          return [medianOf(runs), medianOf(arrivals)];
        };
        const [recordsMedian, recordsArrival] = await timed(false);
        const [compactMedian, compactArrival] = await timed(true);
        done({ insertInTransaction, insertMultiRow, insertLists, insertEachCommitted, select10k, recordsMedian, compactMedian,
          recordsArrival, compactArrival, selected: rows.length });
      } catch (error) {
        done({ error: String(error) });
      }
    })();`);
  if (result.error) throw new Error(result.error);
  console.log(`SQL bridge, the real program (${load()} at the end of the run)`);
  console.log(`insert 100,000 rows (one transaction, concurrent calls): ${(result.insertInTransaction / 1000).toFixed(2)} s (target <= 2 s)`);
  console.log(`insert 100,000 rows (one transaction, 200 calls of 500 rows): ${(result.insertMultiRow / 1000).toFixed(2)} s`);
  console.log(`insert 100,000 rows (one transaction, 20 statement lists of 5,000): ${(result.insertLists / 1000).toFixed(2)} s`);
  console.log(`insert 10,000 rows (each its own commit, concurrent calls): ${(result.insertEachCommitted / 1000).toFixed(2)} s`);
  console.log(`select ${result.selected} rows in one call: ${result.select10k.toFixed(1)} ms (target <= 100 ms)`);
  console.log(`  median of 5, records on the wire: ${result.recordsMedian.toFixed(1)} ms; compact on the wire, rebuilt into records: ${result.compactMedian.toFixed(1)} ms`);
  console.log(`  of which until the answer's text reached the page (host and WebKit's message): records ${result.recordsArrival.toFixed(1)} ms; compact ${result.compactArrival.toFixed(1)} ms`);
} finally {
  await app.close();
}
