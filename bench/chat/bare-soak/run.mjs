// Memory while chatting, in bare pages beside the program: the answers of bench/chat/memory.mjs (about
// 3 KB with code and TeX, a new conversation every 20), streamed at the program's pace in the bare
// WebKitGTK reference of bench/framework, by two pages:
//   chat   the chat's own message list and markdown view (ui/chat), fed by the chat's own store as the
//          program's composer feeds it, with no host: each answer streams in and is finished, and a
//          new conversation empties the list, as the program's sidebar does;
//   plain  the same finished answers as plain HTML (the rows the chat page drew for its first answer,
//          no framework), added at the same pace, with the same conversation changes;
//   program  the program's own soak (bench/chat/memory.mjs) run in the same sitting.
// At 0 answers, after the first, after the first whole conversation, every 50 and after the last, the
// PSS of the whole process tree and of WebKit's web process and the web process's anonymous memory
// (its heaps, which other programs mapping the same libraries do not move), read as found and again
// after a full collection of the page's JavaScript heap (the program's test-seam extension, built
// here and loaded into the reference's web process, so both collect alike), with the part of the heaps
// that is the page's scripts (the engine's log of that collection). Each run's points are kept in
// build/bench/bare-soak/results; the table at the end gives every run kept for the same number of
// answers, with the ratio of the last point to the one after the first answer and to the one after the
// first whole conversation, then the web process's PSS by kind of mapping (its heaps, WebKit's
// libraries, shared memory ...) after the first answer and at the last point. The PSS moves when other
// WebKit processes on the machine map the same libraries (tens of MiB); the heaps do not.
// About 2.4 s an answer: 100 answers take about 4.5 minutes a run, 200 about 9, 500 about 21.
//
// usage: CORVINA_BIN=<program> scripts/test-session node bench/chat/bare-soak/run.mjs [answers (500)] [chat|plain|program|table ...]
//   (default: chat plain; "table" only prints what is kept). Under the benchmark lock, pinned to their
//   cores, one or two of them at a time keep each hold of the lock short.
// KVX_BARE_PERIOD_MS: an answer starts this long after the one before in the pages (default: the pace
// the program kept, when it ran first in the same sitting or in a kept run of as many answers, else
// 1,200 ms). A page cannot go faster than its typewriter reveals an answer (about 2.4 s), as the program
// cannot either.
import { execFileSync, spawn } from 'node:child_process';
import { cpSync, existsSync, mkdirSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { mappingsKiB, memoryKiB, partOf, processTree } from '../../processes.mjs';
import { REF, ROOT, buildReference } from '../../frame/startup.mjs';
import { answerPieces } from '../program.mjs';

const HERE = join(ROOT, 'bench/chat/bare-soak');
const OUT = join(ROOT, 'build/bench/bare-soak');
const RESULTS = join(OUT, 'results');
const EXTENSIONS = join(OUT, 'extension');
const COLLECTOR = join(ROOT, 'host/framework/test_extension/collect_garbage.cpp');

const args = process.argv.slice(2);
const ANSWERS = Number(args.find((a) => /^\d+$/.test(a)) ?? 500);
const asked = args.filter((a) => !/^\d+$/.test(a));
const RUNS = asked.length ? asked : ['chat', 'plain'];
// As the program's soak and its stand-in: 4 pieces to a group, groups 5 ms apart.
const SOAK = { answers: ANSWERS, perConversation: 20, every: 50, perGroup: 4, groupMs: 5, settleMs: 2_000 };
const DEFAULT_PERIOD_MS = 1_200;

const load = () =>
  loadavg()
    .map((l) => l.toFixed(2))
    .join(' ');
const mib = (kib) => kib / 1024;

// The program's collection extension, for the reference's web process.
function buildCollector() {
  const module = join(EXTENSIONS, 'libcollect.so');
  if (existsSync(module) && statSync(module).mtimeMs > statSync(COLLECTOR).mtimeMs) return;
  mkdirSync(EXTENSIONS, { recursive: true });
  const flags = execFileSync('pkg-config', ['--cflags', '--libs', 'webkit2gtk-web-extension-4.1'], { encoding: 'utf8' })
    .trim()
    .split(/\s+/);
  execFileSync('g++', ['-O2', '-std=c++20', '-shared', '-fPIC', COLLECTOR, '-o', module, ...flags], {
    stdio: 'inherit',
  });
}

// Both pages, built by the web UI's own build settings (its plugins and output), each into a folder
// the reference serves. The plain page takes the chat page's styles.
async function buildPages() {
  const { build } = await import(pathToFileURL(join(ROOT, 'ui/node_modules/vite/dist/node/index.js')).href);
  const modules = join(ROOT, 'ui/node_modules');
  for (const page of ['chat', 'plain']) {
    await build({
      configFile: join(ROOT, 'ui/vite.config.ts'),
      root: join(HERE, page),
      base: './',
      logLevel: 'warn',
      // The pages' own imports of the framework come from the web UI's packages.
      resolve: {
        alias: [
          { find: /^react$/, replacement: join(modules, 'react/index.js') },
          { find: /^react-dom\/client$/, replacement: join(modules, 'react-dom/client.js') },
        ],
      },
      build: { outDir: join(OUT, page), emptyOutDir: true },
    });
  }
  const assets = join(OUT, 'chat/assets');
  const css = readdirSync(assets).filter((f) => f.endsWith('.css'));
  cpSync(assets, join(OUT, 'plain/assets'), { recursive: true, force: false });
  const html = join(OUT, 'plain/index.html');
  const links = css.map((f) => `<link rel="stylesheet" href="./assets/${f}" />`).join('');
  writeFileSync(html, readFileSync(html, 'utf8').replace('<head>', `<head>${links}`));
}

// The web processes' PSS by kind of mapping (KiB): their heaps, WebKit's libraries, shared memory ...
const webKinds = (rootPid) =>
  mappingsKiB(processTree(rootPid).filter((p) => partOf(p, rootPid) === 'web').map((p) => p.pid));

// The tree's memory (KiB): all of it, WebKit's web process, and the web process's heaps.
function measure(rootPid) {
  const processes = processTree(rootPid).map((p) => ({ ...p, part: partOf(p, rootPid), ...memoryKiB(p.pid) }));
  const sum = (pick, key) => processes.filter(pick).reduce((s, p) => s + p[key], 0);
  return {
    tree: sum(() => true, 'pss'),
    web: sum((p) => p.part === 'web', 'pss'),
    webAnonymous: sum((p) => p.part === 'web', 'anonymous'),
    kinds: webKinds(rootPid),
  };
}

const fmtPoint = (p) =>
  `${String(p.answers).padStart(4)} answers${p.collected ? ', collected' : '          '}: tree ${mib(p.tree).toFixed(1).padStart(6)} MiB` +
  `  web ${mib(p.web).toFixed(1).padStart(6)} MiB  web heaps ${mib(p.webAnonymous).toFixed(1).padStart(6)} MiB` +
  `${p.scripts ? `  (scripts ${mib(p.scripts).toFixed(1)} MiB)` : ''}  (load ${load()})`;

// The seconds per answer a run kept: the time between its points, less the points' own, over the
// answers in between.
function pace(points) {
  let ms = 0;
  let answers = 0;
  for (let i = 1; i < points.length; i++) {
    const [a, b] = [points[i - 1], points[i]];
    if (b.collected || b.answers === a.answers) continue;
    ms += b.at - a.at;
    answers += b.answers - a.answers;
  }
  return answers ? ms / answers : null;
}

// One page in the reference, to its end; the page waits at each point until it has been read.
function runPage(page, periodMs, answers = ANSWERS) {
  const dir = join(OUT, page);
  for (const f of readdirSync(dir).filter((f) => f.startsWith('ack-'))) rmSync(join(dir, f));
  const rows = page === 'plain' ? JSON.parse(readFileSync(join(OUT, 'rows.json'), 'utf8')) : undefined;
  const settings = { ...SOAK, answers, pieces: answerPieces(), periodMs, rows };
  writeFileSync(join(dir, 'settings.js'), `window.soakSettings = ${JSON.stringify(settings)};\n`);
  return new Promise((resolve, reject) => {
    const child = spawn(REF, [dir], {
      env: {
        ...process.env,
        REFERENCE_WEB_EXTENSIONS: EXTENSIONS,
        JSC_logGC: '1',
        // As the program is started for its soak.
        WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS: '1',
      },
      stdio: ['ignore', 'ignore', 'pipe'],
      detached: true,
    });
    const points = [];
    let acks = 0;
    let swept = null;
    let pending = '';
    let collects = null;
    const stop = (result) => {
      clearTimeout(limit);
      try {
        process.kill(-child.pid, 'SIGKILL');
      } catch {
        // gone already
      }
      child.once('exit', () => (result instanceof Error ? reject(result) : resolve(result)));
    };
    const limit = setTimeout(
      () => stop(new Error(`the ${page} page did not finish`)),
      answers * periodMs * 3 + 120_000,
    );
    const ack = () => writeFileSync(join(dir, `ack-${++acks}.js`), '');
    const onLine = (line) => {
      const sweep = /Full sweep: \d+kb => (\d+)kb/.exec(line);
      if (sweep) swept = Number(sweep[1]);
      if (!line.startsWith('reference-note ')) return;
      const text = line.slice('reference-note '.length);
      const at = /^point (\d+) (found|collected)$/.exec(text);
      if (at) {
        const collected = at[2] === 'collected';
        const p = { answers: Number(at[1]), collected, at: Date.now(), ...measure(child.pid) };
        if (collected) p.scripts = swept;
        swept = null;
        points.push(p);
        console.log(`${page}: ${fmtPoint(p)}`);
        ack();
      } else if (text.startsWith('soak collect=')) {
        collects = text.endsWith('true');
        if (!collects) console.log(`${page}: no collection in the reference: the points are as found only`);
      } else if (text.startsWith('shown ')) {
        console.log(`${page}: the first answer as shown: ${text.slice('shown '.length)}`);
      } else if (text.startsWith('rows ')) {
        writeFileSync(join(OUT, 'rows.json'), text.slice('rows '.length));
      } else if (text === 'done') {
        stop({ points, collects });
      }
    };
    child.stderr.on('data', (d) => {
      pending += d;
      const lines = pending.split('\n');
      pending = lines.pop();
      lines.forEach(onLine);
    });
    child.once('exit', (code) => {
      if (code !== null) {
        clearTimeout(limit);
        reject(new Error(`the reference ended (${code}) before the ${page} page finished`));
      }
    });
  });
}

// The program's soak in the same sitting, its points read off its output.
function runProgram() {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [join(ROOT, 'bench/chat/memory.mjs'), String(ANSWERS)], {
      env: { ...process.env, KVX_MEMORY_EVERY: String(SOAK.every) },
      stdio: ['ignore', 'pipe', 'inherit'],
    });
    const points = [];
    let pending = '';
    const figure =
      /^\s*(\d+) answers(, collected)?\s*: tree\s+([\d.]+) MiB .*? web\s+([\d.]+) MiB .*?heaps: program [\d.]+ MiB, web ([\d.]+) MiB(?: \(scripts ([\d.]+) MiB\))?/;
    child.stdout.on('data', (d) => {
      pending += d;
      const lines = pending.split('\n');
      pending = lines.pop();
      for (const line of lines) {
        console.log(`program: ${line}`);
        const mapped = /^\s*web process by kind of mapping: (.*)$/.exec(line);
        if (mapped && points.length) {
          points.at(-1).kinds = Object.fromEntries(
            mapped[1].split(', ').map((part) => {
              const [, kind, size] = /^(.*) ([\d.]+) MiB$/.exec(part);
              return [kind, Number(size) * 1024];
            }),
          );
        }
        const m = figure.exec(line);
        if (!m) continue;
        const kib = (s) => (s === undefined ? null : Number(s) * 1024);
        points.push({
          answers: Number(m[1]),
          collected: !!m[2],
          at: Date.now(),
          tree: kib(m[3]),
          web: kib(m[4]),
          webAnonymous: kib(m[5]),
          scripts: kib(m[6]),
        });
      }
    });
    child.once('exit', (code) =>
      code === 0
        ? resolve({ points, collects: points.some((p) => p.collected) })
        : reject(new Error(`memory.mjs ended ${code}`)),
    );
  });
}

function keep(run, result, periodMs) {
  mkdirSync(RESULTS, { recursive: true });
  const kept = { run, answers: ANSWERS, when: new Date().toISOString(), load: load(), periodMs, ...result };
  kept.msPerAnswer = pace(result.points);
  writeFileSync(join(RESULTS, `${run}-${ANSWERS}.json`), JSON.stringify(kept, null, 1));
  return kept;
}

function table() {
  if (!existsSync(RESULTS)) return;
  const kept = ['program', 'chat', 'plain']
    .map((run) => join(RESULTS, `${run}-${ANSWERS}.json`))
    .filter(existsSync)
    .map((f) => JSON.parse(readFileSync(f, 'utf8')));
  if (!kept.length) return;
  const cell = (kib) => (kib === null || kib === undefined ? '-' : mib(kib).toFixed(1));
  for (const collected of [true, false]) {
    console.log(
      `\n${ANSWERS} answers, MiB, ${collected ? "after a full collection of the page's heap" : "as found (anywhere in the heap's collection cycle)"}:`,
    );
    const head = [
      'answers',
      ...kept.flatMap((k) => [`${k.run} tree`, `${k.run} web`, `${k.run} web heaps`, `${k.run} scripts`]),
    ];
    console.log(`| ${head.join(' | ')} |\n|${head.map(() => '---').join('|')}|`);
    const answers = [...new Set(kept.flatMap((k) => k.points.map((p) => p.answers)))].sort((a, b) => a - b);
    const at = (k, n) => k.points.find((p) => p.answers === n && p.collected === collected);
    for (const n of answers) {
      const cells = kept.flatMap((k) => {
        const p = at(k, n);
        return p ? [cell(p.tree), cell(p.web), cell(p.webAnonymous), cell(p.scripts)] : ['-', '-', '-', '-'];
      });
      console.log(`| ${n} | ${cells.join(' | ')} |`);
    }
    // Against the point after the first answer, as the target is put; against the point after the first
    // whole conversation, with as much on screen as at the last, what grows with the conversations left
    // behind.
    for (const from of [1, SOAK.perConversation]) {
      const ratio = (k, key) => {
        const last = k.points.filter((p) => p.collected === collected).at(-1);
        const first = at(k, from);
        return first && last?.[key] && first[key] ? `${(last[key] / first[key]).toFixed(2)}` : '-';
      };
      const ratios = kept.flatMap((k) => ['tree', 'web', 'webAnonymous', 'scripts'].map((key) => ratio(k, key)));
      console.log(`| last / after ${from === 1 ? 'the first' : from} | ${ratios.join(' | ')} |`);
    }
  }
  // Where the web process's growth lies: its PSS by kind of mapping, the last point after a collection
  // against the one after the first answer.
  console.log('\nweb process PSS by kind of mapping after a collection, MiB: after the first answer -> last (growth)');
  for (const k of kept) {
    const first = k.points.find((p) => p.answers === 1 && p.collected);
    const last = k.points.filter((p) => p.collected).at(-1);
    if (!first?.kinds || !last?.kinds) continue;
    const kinds = [...new Set([...Object.keys(first.kinds), ...Object.keys(last.kinds)])];
    const line = kinds
      .map((kind) => [kind, first.kinds[kind] ?? 0, last.kinds[kind] ?? 0])
      .sort((a, b) => b[2] - b[1] - (a[2] - a[1]))
      .map(([kind, a, b]) => `${kind} ${cell(a)} -> ${cell(b)} (${b >= a ? '+' : ''}${cell(b - a)})`);
    console.log(`  ${k.run} (${last.answers} answers): ${line.join(', ')}`);
  }
  for (const k of kept)
    console.log(
      `${k.run}: run ${k.when}, load average at its end ${k.load}, ${k.msPerAnswer ? `${Math.round(k.msPerAnswer)} ms per answer` : 'pace unknown'}` +
        `${k.periodMs ? ` (period asked ${k.periodMs} ms)` : ''}${k.collects ? '' : ', no collection before the points'}`,
    );
}

let periodMs = Number(process.env.KVX_BARE_PERIOD_MS ?? 0) || null;
const pages = RUNS.filter((r) => r === 'chat' || r === 'plain');
if (pages.length) {
  buildReference();
  buildCollector();
  await buildPages();
}
console.log(`Bare chatting soak: ${ANSWERS} answers, runs: ${RUNS.join(', ')}; load average ${load()}`);
if (RUNS.includes('program')) {
  const kept = keep('program', await runProgram(), null);
  periodMs ??= kept.msPerAnswer ? Math.round(kept.msPerAnswer) : null;
}
// Else the pace of the program's soak kept for the same number of answers.
const keptProgram = join(RESULTS, `program-${ANSWERS}.json`);
if (periodMs === null && existsSync(keptProgram)) {
  const ms = JSON.parse(readFileSync(keptProgram, 'utf8')).msPerAnswer;
  periodMs = ms ? Math.round(ms) : null;
}
periodMs ??= DEFAULT_PERIOD_MS;
// The plain page shows the rows the chat page drew; a chat run of one answer gives them when it has not run.
if (pages.includes('plain') && !pages.includes('chat') && !existsSync(join(OUT, 'rows.json')))
  await runPage('chat', periodMs, 1);
for (const page of ['chat', 'plain'].filter((p) => pages.includes(p)))
  keep(page, await runPage(page, periodMs), periodMs);
table();
