// Where the memory of the program's process tree lies 10 s after start, beside the bare WebKitGTK
// reference of bench/framework in the same run: each process's PSS by mapping (the heaps, the program
// file, each library, shared memory), the lines that differ; then, in the web process, how much of its
// anonymous memory a full collection of the JavaScript heap frees and how large that heap is after it,
// and how much goes with the JavaScript compilers (a start with them turned off, for the figure only).
// The user is signed in with 1,000 conversations, as in bench/frame/run.mjs.
//
// usage: scripts/test-session node bench/frame/memory.mjs [runs]
// Needs the test build (build/test, with the test seams that report the first frame, reach the
// stand-in and collect the page's garbage on request).
import { readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { basename } from 'node:path';
import { BIN, startApp } from '../../e2e/lib/app.mjs';
import { startStandIn } from '../../e2e/lib/standin.mjs';
import { memoryKiB, partOf, processTree } from '../processes.mjs';
import { buildReference, freshCopy, primeHome, REF, start } from './startup.mjs';

const runs = Number(process.argv[2] ?? 3);
const HOLD_MS = 10_000;
const PARTS = ['program', 'web', 'network'];

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const load = () => loadavg().map((l) => l.toFixed(2)).join(' ');
const mib = (kib) => (kib / 1024).toFixed(1);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// PSS in KiB by mapping: anonymous memory and the process's heap as one line, the program's own file
// as "program file", any other file by its name.
function pssByMapping(pid, programFile) {
  const lines = {};
  let name;
  for (const line of readFileSync(`/proc/${pid}/smaps`, 'utf8').split('\n')) {
    const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
    if (head) {
      const path = head[1];
      if (path === '' || path === '[heap]' || path.startsWith('[anon')) name = 'anonymous and heap';
      else if (path === programFile) name = 'program file';
      else if (path.startsWith('/SYSV')) name = 'X shared memory';
      else name = basename(path);
      continue;
    }
    if (line.startsWith('Pss:')) lines[name] = (lines[name] ?? 0) + Number(line.split(/\s+/)[1]);
  }
  return lines;
}

const byPart = (programFile) => (rootPid) => {
  const parts = {};
  for (const process of processTree(rootPid)) {
    const part = partOf(process, rootPid);
    if (!PARTS.includes(part)) continue;
    parts[part] = { pss: memoryKiB(process.pid).pss, lines: pssByMapping(process.pid, programFile) };
  }
  return parts;
};

// The web process's anonymous memory in KiB.
function webAnonymousKiB(rootPid) {
  const web = processTree(rootPid).find((p) => partOf(p, rootPid) === 'web');
  return web ? pssByMapping(web.pid, '')['anonymous and heap'] : 0;
}

buildReference();
const standIn = await startStandIn();
const home = await primeHome(standIn);
try {
  const ref = [];
  const app = [];
  for (let i = 0; i < runs; i++) {
    ref.push((await start(REF, 'reference-ready', {}, HOLD_MS, byPart(REF))).pss);
    const copy = freshCopy(home);
    app.push((await start(BIN, 'corvina-ready', { ...copy.env, ...standIn.env }, HOLD_MS, byPart(BIN))).pss);
    copy.remove();
  }
  console.log(`PSS 10 s after start by process and mapping, MiB, median of ${runs}; load average ${load()}`);
  for (const part of PARTS) {
    const a = median(app.map((m) => m[part]?.pss ?? 0));
    const r = median(ref.map((m) => m[part]?.pss ?? 0));
    console.log(`  ${part}: corvina ${mib(a)}, reference ${mib(r)}, difference ${mib(a - r)}`);
    const names = new Set([...app, ...ref].flatMap((m) => Object.keys(m[part]?.lines ?? {})));
    const rows = [...names]
      .map((name) => {
        const x = median(app.map((m) => m[part]?.lines[name] ?? 0));
        const y = median(ref.map((m) => m[part]?.lines[name] ?? 0));
        return [name, x, y];
      })
      .filter(([, x, y]) => Math.abs(x - y) >= 256)
      .sort((p, q) => q[1] - q[2] - (p[1] - p[2]));
    for (const [name, x, y] of rows)
      console.log(`    ${mib(x - y).padStart(6)}  (${mib(x).padStart(5)} vs ${mib(y).padStart(5)})  ${name}`);
  }

  // Garbage: a full collection of the page's heap at 10 s, through the test seam (the driver runs the
  // program for it); the heap's size after it, as JavaScriptCore's log of the collection gives it.
  const copy = freshCopy(home);
  const driven = await startApp({
    env: { ...standIn.env, CORVINA_TEST_COLLECT_GARBAGE: '1', JSC_logGC: '1' },
    home: { root: copy.root, env: copy.env, remove: async () => copy.remove() },
  });
  try {
    await sleep(HOLD_MS);
    const driver = process.pid;
    const before = webAnonymousKiB(driver);
    await driven.execute('__corvinaTestCollectGarbage()');
    await sleep(2_000);
    const after = webAnonymousKiB(driver);
    const sizes = [...driven.log().matchAll(/ => (\d+)kb, p=/g)].map((m) => Number(m[1]));
    console.log(
      `web process anonymous memory 10 s after start (under the driver): ${mib(before)} MiB; after a full collection ${mib(after)} MiB (garbage ${mib(before - after)}); live JavaScript heap after it ${mib(sizes.at(-1) ?? 0)} MiB; load average ${load()}`,
    );
  } finally {
    await driven.close();
  }

  // The compilers' share: the same start with JavaScriptCore's just-in-time compilers turned off.
  const anonymousOf = (env) => {
    const copy = freshCopy(home);
    return start(BIN, 'corvina-ready', { ...copy.env, ...standIn.env, ...env }, HOLD_MS, webAnonymousKiB).finally(
      () => copy.remove(),
    );
  };
  const withJit = [];
  const without = [];
  for (let i = 0; i < runs; i++) {
    withJit.push((await anonymousOf({})).pss);
    without.push((await anonymousOf({ JSC_useJIT: '0' })).pss);
  }
  console.log(
    `web process anonymous memory 10 s after start, median of ${runs}: ${mib(median(withJit))} MiB; with the JavaScript compilers off ${mib(median(without))} MiB; load average ${load()}`,
  );
} finally {
  await home.remove();
  await standIn.close();
}
