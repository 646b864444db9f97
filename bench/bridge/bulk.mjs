// Bulk data over the real page bridge, list form against the compact forms the page now uses:
//  - a 20 MiB file read into the page as bytes: read_file_bytes as a list of numbers, and as Base64
//    decoded to a Uint8Array; with the host's peak memory growth during each read;
//  - a 10,000-row SELECT and the 2,000-message SELECT of loadMessages, as records, and in the compact
//    form rebuilt into records by the page's own rule (ui/host/sql.ts rowsAsRecords, repeated here);
//  - WebKit's own floor for the 20 MiB on this machine (floor.cpp, built here): a bare view answering
//    a ready Base64 text by the reply path the bridge uses, and a custom-scheme fetch.
// Medians of 5 runs each (3 of the slow list form, 7 of the floor).
// usage: CORVINA_BIN=build/test/host/corvina scripts/test-session node bench/bridge/bulk.mjs [--base64-only]
import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { PAGE_BRIDGE, programPids, startApp } from '../../e2e/lib/app.mjs';

const root = new URL('../..', import.meta.url).pathname;
const floor = join(root, 'build/bench/bridge-floor');
mkdirSync(join(root, 'build/bench'), { recursive: true });
const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'webkit2gtk-4.1', 'gtk+-3.0'], { encoding: 'utf8' }).trim().split(/\s+/);
execFileSync('g++', ['-O2', '-std=c++20', join(root, 'bench/bridge/floor.cpp'), '-o', floor, ...flags]);
// Before the program starts, so the two never share the machine.
const floorLine = execFileSync(floor, { encoding: 'utf8', timeout: 300_000, stdio: ['ignore', 'pipe', 'ignore'] }).trim();
console.log(`WebKit's floor for 20 MiB into a bare page, median of 7: ${floorLine}`);

const app = await startApp();
// The list form of 20 MiB takes far longer than WebDriver's default 30 s per script.
await app.setTimeouts({ script: 600_000 });
const file = join(app.home.root, 'big.pdf');
writeFileSync(file, randomBytes(20 * 1024 * 1024));
const [pid] = programPids(app.home);
const kib = (field) => Number(readFileSync(`/proc/${pid}/status`, 'utf8').match(new RegExp(`${field}:\\s+(\\d+)`))[1]);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// The page side: Base64 by the engine's own codec when it has one, else the loop of ui/host/base64.ts.
const READ = `${PAGE_BRIDGE}
  const [path, base64, done] = arguments;
  const decode = (text) => {
    if (typeof Uint8Array.fromBase64 === 'function') return Uint8Array.fromBase64(text);
    const binary = atob(text);
    const out = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
    return out;
  };
  const start = performance.now();
  invoke('read_file_bytes', base64 ? { path, base64: true } : { path })
    .then((answer) => {
      const bytes = base64 ? decode(answer) : Uint8Array.from(answer);
      done({ ms: performance.now() - start, length: bytes.length, native: typeof Uint8Array.fromBase64 === 'function' });
    })
    .catch((error) => done({ error: String(error) }));`;

// --base64-only leaves out the slow list form (a minute or more per run).
for (const base64 of process.argv.includes('--base64-only') ? [true] : [false, true]) {
  const runs = [];
  const growth = [];
  let native = false;
  // The list form is slow enough that 3 runs do.
  for (let i = 0; i < (base64 ? 5 : 3); ++i) {
    const before = kib('VmRSS');
    writeFileSync(`/proc/${pid}/clear_refs`, '5'); // resets the peak (VmHWM) to the present size
    const r = await app.executeAsync(READ, [file, base64]);
    if (r.error) throw new Error(r.error);
    if (r.length !== 20 * 1024 * 1024) throw new Error(`read ${r.length} bytes`);
    runs.push(r.ms);
    growth.push((kib('VmHWM') - before) / 1024);
    native = r.native;
  }
  console.log(`read_file_bytes, 20 MiB into the page as bytes, ${base64 ? `Base64 (${native ? 'engine codec' : 'atob loop'})` : 'list of numbers'}: ` +
    `median ${median(runs).toFixed(0)} ms, host peak growth median ${median(growth).toFixed(0)} MiB (target 300 ms)`);
}

const SQL = `${PAGE_BRIDGE}
  const done = arguments[0];
  const rowsAsRecords = ({ columns, rows }) => {
    const plain = !columns.includes('__proto__');
    const records = new Array(rows.length);
    for (let r = 0; r < rows.length; r++) {
      const values = rows[r];
      const record = {};
      if (plain) for (let c = 0; c < columns.length; c++) record[columns[c]] = values[c];
      else for (let c = 0; c < columns.length; c++)
        Object.defineProperty(record, columns[c], { value: values[c], writable: true, enumerable: true, configurable: true });
      records[r] = record;
    }
    return records;
  };
  (async () => {
    const db = 'sqlite:bench.db';
    const sql = (query, values = []) => invoke('plugin:sql|execute', { db, query, values });
    await invoke('plugin:sql|load', { db });
    // The messages table as the program creates it.
    const schema = await invoke('plugin:sql|select', { db: 'sqlite:kvx.db', query: "SELECT sql FROM sqlite_master WHERE name = 'messages'", values: [] });
    await sql('DROP TABLE IF EXISTS messages');
    await sql(schema[0].sql.replace(/REFERENCES\\s+conversations\\s*\\([^)]*\\)/i, ''));
    const content = 'A message of a realistic length, with some æøå in it. '.repeat(4);
    // 10,000 rows of one conversation and 2,000 of another (the loadMessages case).
    await sql('BEGIN');
    await Promise.all(Array.from({ length: 12000 }, (_, i) => sql(
      'INSERT INTO messages (id, conv_id, role, content, ts, tokens_saved, recall_count, user_id, model_used) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9)',
      ['m' + i, i < 10000 ? 'ten-k' : 'two-k', i % 2 ? 'assistant' : 'user', content + i,
       new Date(1700000000000 + i * 1000).toISOString(), i % 7, 0, 'u1', 'gpt-4o'])));
    await sql('COMMIT');
    const statements = {
      select10k: ['SELECT * FROM messages WHERE conv_id = $1 ORDER BY ts', ['ten-k']],
      loadMessages: ['SELECT * FROM messages WHERE conv_id = $1 AND user_id = $2 ORDER BY ts ASC', ['two-k', 'u1']],
    };
    const out = {};
    for (const [name, [query, values]] of Object.entries(statements)) {
      for (const compact of [false, true]) {
        const runs = [];
        let count = 0;
        for (let i = 0; i < 5; i++) {
          const start = performance.now();
          const answer = await invoke('plugin:sql|select', compact ? { db, query, values, compact: true } : { db, query, values });
          const rows = compact ? rowsAsRecords(answer) : answer;
          runs.push(performance.now() - start);
          count = rows.length;
        }
        out[name + (compact ? ' compact' : ' records')] = { runs, count };
      }
    }
    done(out);
  })().catch((error) => done({ error: String(error) }));`;

const sql = await app.executeAsync(SQL);
if (sql.error) throw new Error(sql.error);
const targets = { select10k: 100, loadMessages: 20 };
for (const [name, { runs, count }] of Object.entries(sql)) {
  console.log(`SQL ${name.padEnd(22)} ${String(count).padStart(6)} rows: median ${median(runs).toFixed(1)} ms (target ${targets[name.split(' ')[0]]} ms)`);
}
await app.close();
