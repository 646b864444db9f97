// Start-up of the full frame for a signed-in user with 1,000 conversations, against the bare WebKitGTK
// reference of bench/framework, in the same run, alternating; and the initial JavaScript the page loads.
//
// usage: scripts/test-session node bench/frame/run.mjs [runs]
// With BENCH_PERF=1, perf samples the cores the benchmark runs on during one start of the program and
// one of the reference, and prints where their time went, by process and library.
// Needs the test build (build/test, with the test seams that report the first frame and reach the
// stand-in). The stand-in of the maker's services answers at once.
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { brotliCompressSync, constants } from 'node:zlib';
import { BIN, isolatedHome, startApp, until } from '../../e2e/lib/app.mjs';
import { startStandIn } from '../../e2e/lib/standin.mjs';
import { mappingKiB, memoryKiB, partOf, processTree } from '../processes.mjs';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '../..');
const REF = join(ROOT, 'build/bench/reference');
const CONVERSATIONS = 1000;
const runs = Number(process.argv[2] ?? 10);

function buildReference() {
  if (existsSync(REF)) return;
  mkdirSync(dirname(REF), { recursive: true });
  const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'webkit2gtk-4.1', 'gtk+-3.0'], { encoding: 'utf8' })
    .trim()
    .split(/\s+/);
  execFileSync('g++', ['-O2', '-std=c++20', join(ROOT, 'bench/framework/reference.cpp'), '-o', REF, ...flags], {
    stdio: 'inherit',
  });
}

// A signed-in user who has completed the welcome, with the conversations in the database. Local storage
// and the database are written by the program itself, under the driver.
async function primeHome(standIn) {
  const home = isolatedHome();
  const app = await startApp({
    env: standIn.env,
    home: { ...home, remove: () => {} },
  });
  await app.invoke('store_credential', {
    key: 'CORVINA_API_KEY',
    value: 'sk-bench-proxy',
  });
  await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    const saved = JSON.parse(localStorage.getItem('kvx-settings') || '{"state":{},"version":5}');
    saved.state.welcomeCompleted = true;
    localStorage.setItem('kvx-settings', JSON.stringify(saved));
    done();`);
  await app.invoke('plugin:sql|load', { db: 'sqlite:kvx.db' });
  await app.invoke('plugin:sql|execute', {
    db: 'sqlite:kvx.db',
    query: "INSERT OR REPLACE INTO settings (key, value) VALUES ('USER_ID', 'bench-user')",
    values: [],
  });
  for (let i = 0; i < CONVERSATIONS; i++) {
    const at = new Date(Date.UTC(2026, 0, 1) + i * 3_600_000).toISOString();
    await app.invoke('plugin:sql|execute', {
      db: 'sqlite:kvx.db',
      query:
        'INSERT OR REPLACE INTO conversations (id, title, created_at, updated_at, user_id) VALUES ($1, $2, $3, $3, $4)',
      values: [`bench-${i}`, `Conversation ${i + 1}`, at, 'bench-user'],
    });
  }
  await app.execute("location.assign('/chat')");
  await until(
    async () => await app.execute("return !!document.querySelector('[role=menubar]')").catch(() => false),
    'the frame',
    20_000,
  );
  await app.close();
  return home;
}

// PSS of the process tree under `rootPid`, in KiB: the whole, and split into the program's own
// process, WebKit's web process(es), its network process and anything else.
function pssKiB(rootPid) {
  const split = { total: 0, program: 0, web: 0, network: 0, other: 0, webKinds: {} };
  for (const process of processTree(rootPid)) {
    const { pss } = memoryKiB(process.pid);
    const part = partOf(process, rootPid);
    split[part] += pss;
    split.total += pss;
    if (part === 'web')
      for (const [kind, kib] of Object.entries(mappingKiB(process.pid)))
        split.webKinds[kind] = (split.webKinds[kind] ?? 0) + kib;
  }
  return split;
}

// The start-up steps a traced program reported ("<name>-mark <step> <ns>"), in ms since its spawn.
const marksOf = (buffer, t0) =>
  buffer
    .split('\n')
    .filter((l) => /^[a-z]+-mark /.test(l))
    .map((l) => l.split(' '))
    .map(([, name, ns]) => [name, Number(BigInt(ns) - t0) / 1e6]);

// Starts `binary`, waits for its "<marker> <ns>" line, optionally holds it for memory, and ends it.
function start(binary, marker, env, holdMs = 0) {
  return new Promise((resolve, reject) => {
    const t0 = process.hrtime.bigint();
    const child = spawn(binary, [], {
      env: { ...process.env, CORVINA_TEST_REPORT_READY: '1', ...env },
      stdio: ['ignore', 'ignore', 'pipe'],
      detached: true,
    });
    let buffer = '';
    let done = false;
    const finish = (result) => {
      if (done) return;
      done = true;
      try {
        process.kill(-child.pid, 'SIGKILL');
      } catch {
        // already gone
      }
      child.once('exit', () => (result instanceof Error ? reject(result) : resolve(result)));
    };
    const timer = setTimeout(() => finish(new Error(`${binary} never reported its first frame`)), 30_000);
    child.stderr.on('data', (d) => {
      buffer += d;
      const line = buffer.split('\n').find((l) => l.startsWith(`${marker} `));
      if (!line || done) return;
      clearTimeout(timer);
      const ms = Number(BigInt(line.split(' ')[1]) - t0) / 1e6;
      if (env.CORVINA_TEST_REPORT_READY === 'trace') {
        const traced = buffer.split('\n').find((l) => l.startsWith('corvina-trace '));
        if (!traced) return;
        return finish({ ms, marks: marksOf(buffer, t0), trace: JSON.parse(traced.slice('corvina-trace '.length)) });
      }
      if (!holdMs) return finish({ ms, marks: marksOf(buffer, t0) });
      setTimeout(() => finish({ ms, pss: pssKiB(child.pid) }), holdMs);
    });
  });
}

async function profiled(label, run) {
  if (!process.env.BENCH_PERF) return run();
  const cpus = readFileSync('/proc/self/status', 'utf8').match(/Cpus_allowed_list:\s*(\S+)/)[1];
  const file = join(tmpdir(), `bench-startup-${label}.perf`);
  const perf = spawn('perf', ['record', '-q', '-a', '-C', cpus, '-F', '1999', '-o', file], { stdio: 'ignore' });
  await new Promise((r) => setTimeout(r, 500));
  const result = await run();
  perf.kill('SIGINT');
  await new Promise((r) => perf.once('exit', r));
  const report = spawnSync('perf', ['report', '-i', file, '-n', '--sort', 'comm,dso', '--stdio', '-q'], {
    encoding: 'utf8',
  });
  // The benchmark's own process (the stand-in runs in it) and idle time are left out.
  const rows = report.stdout
    .split('\n')
    .map((line) => line.trim().split(/\s+/))
    .filter(([, samples, comm]) => samples && !['node', 'swapper', 'perf'].includes(comm))
    .map(([, samples, ...what]) => [(Number(samples) / 1999) * 1000, what.join(' ')]);
  const total = rows.reduce((sum, [ms]) => sum + ms, 0);
  console.log(
    `  perf, ${label}: ${total.toFixed(0)} ms of CPU on cores ${cpus} from the spawn to the first frame; by thread and library:`,
  );
  for (const [ms, what] of rows.slice(0, 14)) console.log(`  ${ms.toFixed(0).padStart(5)} ms  ${what}`);
  return result;
}

function freshCopy(home) {
  const root = mkdtempSync(join(tmpdir(), 'corvina-bench-'));
  // The runtime folder holds the single-instance socket of the priming run; each run makes its own.
  cpSync(home.root, root, { recursive: true, filter: (src) => !src.startsWith(join(home.root, 'runtime')) });
  mkdirSync(join(root, 'runtime'), { recursive: true, mode: 0o700 });
  const env = Object.fromEntries(Object.entries(home.env).map(([k, v]) => [k, v.replace(home.root, root)]));
  return { env, remove: () => rmSync(root, { recursive: true, force: true }) };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const spread = (xs) => `${Math.min(...xs).toFixed(0)}-${Math.max(...xs).toFixed(0)}`;
const load = () => loadavg().map((l) => l.toFixed(2)).join(' ');
const mib = (kib) => (kib / 1024).toFixed(1);
const split = (xs) =>
  ['program', 'web', 'network', 'other'].map((part) => `${part} ${mib(median(xs.map((x) => x[part])))}`).join(', ');

function initialScriptKiB() {
  // The web files the test build embedded.
  const dist = join(ROOT, 'build/test/host/config/web-dist');
  const html = readFileSync(join(dist, 'index.html'), 'utf8');
  const entries = [...html.matchAll(/(?:src|href)="\/(assets\/[^"]+\.js)"/g)].map((m) => m[1]);
  let total = 0;
  for (const file of entries) {
    const bytes = readFileSync(join(dist, file));
    total += brotliCompressSync(bytes, {
      params: {
        [constants.BROTLI_PARAM_QUALITY]: 11,
        [constants.BROTLI_PARAM_LGWIN]: 22,
      },
    }).length;
  }
  return { files: entries, kib: total / 1024 };
}

buildReference();
const standIn = await startStandIn();
const home = await primeHome(standIn);
try {
  const appEnv = () => freshCopy(home);
  const refMs = [];
  const appMs = [];
  for (let i = 0; i < runs; i++) {
    refMs.push((await start(REF, 'reference-ready', {})).ms);
    const copy = appEnv();
    appMs.push((await start(BIN, 'corvina-ready', { ...copy.env, ...standIn.env })).ms);
    copy.remove();
  }
  const refMem = [];
  const appMem = [];
  for (let i = 0; i < 3; i++) {
    refMem.push((await start(REF, 'reference-ready', {}, 10_000)).pss);
    const copy = appEnv();
    appMem.push((await start(BIN, 'corvina-ready', { ...copy.env, ...standIn.env }, 10_000)).pss);
    copy.remove();
  }
  const a = median(appMs);
  const r = median(refMs);
  console.log(
    `start-up to the first frame after ready on /chat (signed in, ${CONVERSATIONS} conversations), median of ${runs}: corvina ${a.toFixed(0)} ms (${spread(appMs)}), reference ${r.toFixed(0)} ms (${spread(refMs)}), ratio ${(a / r).toFixed(2)} (target <= 1.25); load average ${load()}`,
  );
  const am = median(appMem.map((m) => m.total));
  const rm = median(refMem.map((m) => m.total));
  console.log(
    `process tree PSS 10 s after start, median of 3: corvina ${mib(am)} MiB (${split(appMem)}), reference ${mib(rm)} MiB (${split(refMem)}), ratio ${(am / rm).toFixed(2)} (target <= 1.3); load average ${load()}`,
  );
  // Where the web process's memory lies, by kind of mapping (medians).
  const kinds = [...new Set([...appMem, ...refMem].flatMap((m) => Object.keys(m.webKinds)))];
  const kindLine = (mems) => kinds.map((k) => `${k} ${mib(median(mems.map((m) => m.webKinds[k] ?? 0)))}`).join(', ');
  console.log(`  web process PSS by mapping, MiB: corvina ${kindLine(appMem)}`);
  console.log(`  web process PSS by mapping, MiB: reference ${kindLine(refMem)}`);
  // One more start, with the page's host calls before the first frame listed.
  const copy = appEnv();
  const traced = await profiled('corvina', () =>
    start(BIN, 'corvina-ready', { ...copy.env, ...standIn.env, CORVINA_TEST_REPORT_READY: 'trace' }),
  );
  copy.remove();
  console.log(`one traced start: ${traced.ms.toFixed(0)} ms to the first frame; in the page, ms since its start:`);
  const reference = await profiled('reference', () => start(REF, 'reference-ready', {}));
  const refStart = reference.marks.find(([name]) => name === 'page-start');
  console.log(
    `  beside it, the reference: first frame at ${reference.ms.toFixed(0)} ms, its page's start at ${refStart ? refStart[1].toFixed(0) : '?'} ms`,
  );
  console.log('  host steps, ms since the spawn:');
  for (const [name, at] of traced.marks) console.log(`  ${at.toFixed(0).padStart(5)}  ${name}`);
  // (Builds before these marks existed report none of them.)
  const [htmlEnd, interactive, loaded] = traced.trace.page ?? [];
  console.log(`  page: HTML in at ${htmlEnd}, DOM interactive at ${interactive}, DOMContentLoaded done at ${loaded}`);
  console.log(`  first frame after ready at ${traced.trace.at}`);
  // The host calls and the page's own performance marks, in the order of their times.
  const timeline = [
    ...traced.trace.trace.map(([sent, answered, cmd]) => [
      sent,
      `${String(sent).padStart(5)} -> ${answered ? String(answered).padStart(5) : '    -'}  ${cmd}`,
    ]),
    ...(traced.trace.marks ?? []).map(([name, at]) => [at, `${String(at).padStart(5)}    mark   ${name}`]),
  ].sort((a, b) => a[0] - b[0]);
  for (const [, line] of timeline) console.log(`  ${line}`);
  const initial = initialScriptKiB();
  console.log(
    `initial JavaScript (${initial.files.join(', ')}), Brotli: ${initial.kib.toFixed(1)} KiB (target < 300 KB)`,
  );
} finally {
  home.remove();
  await standIn.close();
}
