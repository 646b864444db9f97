// The statements of loadConversations and loadMessages through the real program: the page's bridge,
// the host's SQL service and SQLite, over the file the fake-host run filled (KVX_BENCH_DB).
// usage: scripts/test-session node bench/foundation/real-host.mjs   (run.sh does both runs)
import { copyFileSync, mkdirSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { isolatedHome, PAGE_BRIDGE, startApp } from '../../e2e/lib/app.mjs';

const source = process.env.KVX_BENCH_DB;
if (!source) throw new Error('KVX_BENCH_DB names the filled database');
const home = isolatedHome();
const folder = join(home.env.XDG_CONFIG_HOME, 'no.tamrik.corvina');
mkdirSync(folder, { recursive: true });
copyFileSync(source, join(folder, 'kvx.db'));

const app = await startApp({ home });
try {
  const figures = await app.executeAsync(
    `${PAGE_BRIDGE}
    const done = arguments[0];
    const time = async (fn, runs) => {
      const samples = [];
      for (let i = 0; i < runs; i++) {
        const start = performance.now();
        const rows = await fn();
        samples.push({ ms: performance.now() - start, rows: rows.length });
      }
      return samples;
    };
    (async () => {
      const db = await invoke('plugin:sql|load', { db: 'sqlite:kvx.db' });
      const user = (await invoke('plugin:sql|select', { db, query: 'SELECT value FROM settings WHERE key = $1', values: ['USER_ID'] }))[0].value;
      const conversations = await time(() => invoke('plugin:sql|select', { db,
        query: 'SELECT * FROM conversations WHERE user_id = $1 ORDER BY updated_at DESC', values: [user] }), 15);
      const messages = await time(() => invoke('plugin:sql|select', { db,
        query: 'SELECT * FROM messages WHERE conv_id = $1 AND user_id = $2 ORDER BY ts ASC', values: ['conv-0', user] }), 15);
      const roundTrip = await time(() => invoke('plugin:sql|select', { db, query: 'SELECT 1 AS one', values: [] }), 15);
      done({ conversations, messages, roundTrip });
    })().catch((error) => done({ error: String(error) }));
    `,
  );
  if (figures.error) throw new Error(figures.error);
  const report = (label, samples, target) => {
    const ms = samples.map((s) => s.ms).sort((a, b) => a - b);
    const median = ms[Math.floor(ms.length / 2)];
    console.log(
      `${label.padEnd(58)} median ${median.toFixed(1).padStart(7)} ms   max ${ms[ms.length - 1].toFixed(1).padStart(7)} ms   target ${target} ms   rows ${samples[0].rows}`,
    );
  };
  console.log(`\nThrough the real program (page bridge, host SQL service), statements only; load average ${loadavg()[0].toFixed(1)}:`);
  report('SELECT of loadConversations (10000 of 10000 conversations)', figures.conversations, 50);
  report('SELECT of loadMessages (2000 messages)', figures.messages, 20);
  report('  for comparison: one-row SELECT round trip', figures.roundTrip, 20);
} finally {
  await app.close();
}
