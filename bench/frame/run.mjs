// Start-up of the full frame for a signed-in user with 1,000 conversations, against the bare WebKitGTK
// reference of bench/framework, in the same run, alternating; and the initial JavaScript the page loads.
//
// usage: scripts/test-session node bench/frame/run.mjs [runs]
// The traced start lists, beside the page's host calls, the stretches in which the page's main thread
// was busy and the host's main loop held, and their sums from the HTML to the first frame.
// With BENCH_PERF=1, perf samples the cores the benchmark runs on during one start of the program and
// one of the reference, and prints where their time went, by process and library.
// Needs the test build (build/test, with the test seams that report the first frame and reach the
// stand-in). The stand-in of the maker's services answers at once.
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';
import { BIN } from '../../e2e/lib/app.mjs';
import { startStandIn } from '../../e2e/lib/standin.mjs';
import {
  buildReference,
  CONVERSATIONS,
  freshCopy,
  PERF_HZ,
  primeHome,
  recordPerf,
  REF,
  ROOT,
  start,
} from './startup.mjs';

const runs = Number(process.argv[2] ?? 10);

async function profiled(label, run) {
  if (!process.env.BENCH_PERF) return run();
  const { result, file, cpus } = await recordPerf(label, run);
  const report = spawnSync('perf', ['report', '-i', file, '-n', '--sort', 'comm,dso', '--stdio', '-q'], {
    encoding: 'utf8',
  });
  // The benchmark's own process (the stand-in runs in it) and idle time are left out.
  const rows = report.stdout
    .split('\n')
    .map((line) => line.trim().split(/\s+/))
    .filter(([, samples, comm]) => samples && !['node', 'swapper', 'perf'].includes(comm))
    .map(([, samples, ...what]) => [(Number(samples) / PERF_HZ) * 1000, what.join(' ')]);
  const total = rows.reduce((sum, [ms]) => sum + ms, 0);
  console.log(
    `  perf, ${label}: ${total.toFixed(0)} ms of CPU on cores ${cpus} from the spawn to the first frame; by thread and library:`,
  );
  for (const [ms, what] of rows.slice(0, 14)) console.log(`  ${ms.toFixed(0).padStart(5)} ms  ${what}`);
  return result;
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
  const held = traced.marks.filter(([name]) => name.startsWith('held-'));
  for (const [name, at] of traced.marks)
    if (!name.startsWith('held-')) console.log(`  ${at.toFixed(0).padStart(5)}  ${name}`);
  // (Builds before these marks existed report none of them.)
  const [htmlEnd, interactive, loaded] = traced.trace.page ?? [];
  console.log(`  page: HTML in at ${htmlEnd}, DOM interactive at ${interactive}, DOMContentLoaded done at ${loaded}`);
  console.log(`  first frame after ready at ${traced.trace.at}`);
  // Where the page's main thread (stretches of 3 ms or more) and the host's main loop (4 ms or more) were
  // busy, on the page's clock; the host's are placed through the page's start on its own clock. The
  // timeline lists those of 8 ms or more: the page's framework works in slices of 5 ms.
  const pageStart = traced.marks.find(([name]) => name === 'page-start')?.[1];
  const busy = traced.trace.busy ?? [];
  const hostHeld =
    pageStart === undefined
      ? []
      : held.map(([name, at]) => {
          const end = Math.round(at - pageStart);
          return [end - Number(name.slice('held-'.length)), end];
        });
  const long = (spans) => spans.filter(([a, b]) => b - a >= 8);
  const within = (spans, from, to) =>
    spans.reduce((sum, [a, b]) => sum + Math.max(0, Math.min(b, to) - Math.max(a, from)), 0);
  if (htmlEnd !== undefined) {
    const span = traced.trace.at - htmlEnd;
    console.log(
      `  from HTML in to the first frame (${span} ms): the page's main thread busy ${within(busy, htmlEnd, traced.trace.at)} ms, the host's main loop held ${within(hostHeld, htmlEnd, traced.trace.at)} ms`,
    );
  }
  // The host calls, the page's own performance marks and the busy stretches, in the order of their times.
  const timeline = [
    ...traced.trace.trace.map(([sent, answered, cmd]) => [
      sent,
      `${String(sent).padStart(5)} -> ${answered ? String(answered).padStart(5) : '    -'}  ${cmd}`,
    ]),
    ...(traced.trace.marks ?? []).map(([name, at]) => [at, `${String(at).padStart(5)}    mark   ${name}`]),
    ...long(busy).map(([a, b]) => [a, `${String(a).padStart(5)} -> ${String(b).padStart(5)}  page busy ${b - a} ms`]),
    ...long(hostHeld)
      .filter(([, b]) => b >= 0)
      .map(([a, b]) => [a, `${String(a).padStart(5)} -> ${String(b).padStart(5)}  host main loop held ${b - a} ms`]),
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
