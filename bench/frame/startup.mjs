// Starting the program for the start-up and memory benchmarks: a signed-in user with 1,000
// conversations, a fresh copy of that user's folders per start, the bare WebKitGTK reference of
// bench/framework, and one start held for a while to read the memory of its process tree.
import { execFileSync, spawn } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { isolatedHome, startApp, until } from '../../e2e/lib/app.mjs';
import { mappingsKiB, memoryKiB, partOf, processTree } from '../processes.mjs';

export const ROOT = join(dirname(fileURLToPath(import.meta.url)), '../..');
export const REF = join(ROOT, 'build/bench/reference');
export const CONVERSATIONS = 1000;

export function buildReference() {
  const source = join(ROOT, 'bench/framework/reference.cpp');
  if (existsSync(REF) && statSync(REF).mtimeMs > statSync(source).mtimeMs) return;
  mkdirSync(dirname(REF), { recursive: true });
  const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'webkit2gtk-4.1', 'gtk+-3.0'], { encoding: 'utf8' })
    .trim()
    .split(/\s+/);
  execFileSync('g++', ['-O2', '-std=c++20', source, '-o', REF, ...flags], {
    stdio: 'inherit',
  });
}

// A signed-in user who has completed the welcome, with the conversations in the database. Local storage
// and the database are written by the program itself, under the driver.
export async function primeHome(standIn) {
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
export function pssKiB(rootPid) {
  const split = { total: 0, program: 0, web: 0, network: 0, other: 0 };
  const web = [];
  for (const process of processTree(rootPid)) {
    const { pss } = memoryKiB(process.pid);
    const part = partOf(process, rootPid);
    split[part] += pss;
    split.total += pss;
    if (part === 'web') web.push(process.pid);
  }
  return { ...split, webKinds: mappingsKiB(web) };
}

// The start-up steps a traced program reported ("<name>-mark <step> <ns>"), in ms since its spawn.
export const marksOf = (buffer, t0) =>
  buffer
    .split('\n')
    .filter((l) => /^[a-z]+-mark /.test(l))
    .map((l) => l.split(' '))
    .map(([, name, ns]) => [name, Number(BigInt(ns) - t0) / 1e6]);

// Starts `binary` (with `args`), waits for its "<marker> <ns>" line, optionally holds it for memory
// (read by `measure` from the process id), and ends it.
export function start(binary, marker, env, holdMs = 0, measure = pssKiB, args = []) {
  return new Promise((resolve, reject) => {
    const t0 = process.hrtime.bigint();
    const child = spawn(binary, args, {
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
      setTimeout(() => finish({ ms, pss: measure(child.pid) }), holdMs);
    });
  });
}

export function freshCopy(home) {
  const root = mkdtempSync(join(tmpdir(), 'corvina-bench-'));
  // The runtime folder holds the single-instance socket of the priming run; each run makes its own.
  cpSync(home.root, root, { recursive: true, filter: (src) => !src.startsWith(join(home.root, 'runtime')) });
  mkdirSync(join(root, 'runtime'), { recursive: true, mode: 0o700 });
  const env = Object.fromEntries(Object.entries(home.env).map(([k, v]) => [k, v.replace(home.root, root)]));
  return { root, env, remove: () => rmSync(root, { recursive: true, force: true }) };
}


// perf's sampling rate: a sample stands for 1/PERF_HZ s of a core's time.
export const PERF_HZ = 1999;

// Samples the cores this process may run on with perf (on the clock, which needs no hardware counters)
// from half a second before `run` to its end; answers run's result, the recording's file and the cores.
export async function recordPerf(label, run) {
  const cpus = readFileSync('/proc/self/status', 'utf8').match(/Cpus_allowed_list:\s*(\S+)/)[1];
  const file = join(tmpdir(), `bench-startup-${label}.perf`);
  const perf = spawn('perf', ['record', '-q', '-e', 'cpu-clock', '-a', '-C', cpus, '-F', String(PERF_HZ), '-o', file], {
    stdio: 'ignore',
  });
  await new Promise((r) => setTimeout(r, 500));
  const result = await run();
  perf.kill('SIGINT');
  await new Promise((r) => perf.once('exit', r));
  return { result, file, cpus };
}
