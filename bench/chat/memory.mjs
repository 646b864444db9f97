// Memory while chatting, in the real program against the stand-in of the maker's services: answers of
// about 3 KB (prose, a code block and TeX) streamed one after another, a new conversation every 20,
// and the proportional set size (PSS) of the program's own process and of each of WebKit's processes
// after the first answer, after the first whole conversation and then every 50.
//   targets: after the last answer the whole tree at most 1.5× its figure after the first answer;
//            the program's own process grows at most 10 MiB after the first 50 answers
// usage: scripts/test-session node bench/chat/memory.mjs [answers (500)]
// Beside each PSS figure, the private memory (pages no other process maps); both move when other WebKit
// processes on the machine map the same libraries, so the program's growth is also given by its
// anonymous memory (its heaps), which does not. KVX_MEMORY_EVERY sets the
// spacing of the points.
// A test-seam build also gives each point after a full collection of the page's JavaScript heap (the
// program is started with CORVINA_TEST_COLLECT_GARBAGE; KVX_MEMORY_COLLECT=0 leaves it out): the
// engine lets its heap grow to about twice what it holds before it collects again, so a point taken
// without it lands anywhere in that cycle. The target is judged by the points after a collection, which
// are what the page keeps; the points without it are printed beside them. Beside the web process's
// heaps after a collection, the part of them that is the page's scripts' (the engine's own log of the
// collection), the number of objects the scripts keep alive, and at the end the kinds of object whose
// number grew from the first whole conversation to the last point.
// KVX_MEMORY_NO_CHART=1: the answers report no memory use, so the chat draws no memory chart (and never
// loads its charting library): run beside a normal run, it gives the chart's share of the memory.
import { cpus, loadavg } from 'node:os';
import { openAfterWelcome, programPids, startApp, until } from '../../e2e/lib/app.mjs';
import { startStandIn } from '../../e2e/lib/standin.mjs';
import { mappingsKiB, memoryKiB, partOf, processTree } from '../processes.mjs';
import { CHAT, LONG, METRIC_HEADERS, answerPieces, chatDriver, streamOf } from './program.mjs';

const ANSWERS = Number(process.argv[2] ?? 500);
const PER_CONVERSATION = 20;
const EVERY = Number(process.env.KVX_MEMORY_EVERY ?? 50);
const COLLECT = process.env.KVX_MEMORY_COLLECT !== '0';
const NO_CHART = process.env.KVX_MEMORY_NO_CHART === '1';
// Time for the engine to hand the freed pages back to the system after a collection.
const SETTLE_MS = 2_000;
const MiB = 1024;

const load = () => loadavg()[0].toFixed(2);
const fmt = (kib) => `${(kib / MiB).toFixed(1)} MiB`;

const standIn = await startStandIn();
await standIn.account({ preferredCulture: 'en-US', balance: 1000 });
// With the collection, the script engine also logs its collections (JSC_logGC): the size its heap
// sweeps down to after the full one asked for is what the page's scripts hold.
const app = await startApp({
  env: { ...standIn.env, ...(COLLECT ? { CORVINA_TEST_COLLECT_GARBAGE: '1', JSC_logGC: '1' } : {}) },
});
const { newConversation, send, idle } = chatDriver(app);
const samples = [];
try {
  await app.setTimeouts({ script: 120_000 });
  await standIn.signInApp(app);
  await openAfterWelcome(app, '/chat');
  await until(idle, 'the chat screen', LONG);
  const [hostPid] = programPids(app.home).map(Number);
  // The live size of the script heap after the last full sweep logged since `from` (KiB), or null.
  const sweptHeapKiB = (from) => {
    const swept = [...app.log().slice(from).matchAll(/Full sweep: \d+kb => (\d+)kb/g)].at(-1);
    return swept ? Number(swept[1]) : null;
  };
  const measure = (answers, collected) => {
    const processes = processTree(hostPid).map((p) => ({ ...p, part: partOf(p, hostPid), ...memoryKiB(p.pid) }));
    const sum = (pick, key) => processes.filter(pick).reduce((s, p) => s + p[key], 0);
    const parts = {
      host: (p) => p.part === 'program',
      web: (p) => p.part === 'web',
      network: (p) => p.part === 'network',
      total: () => true,
    };
    const point = { answers, scriptKiB: collected?.scriptKiB ?? null, objects: collected?.objects ?? null };
    for (const [part, pick] of Object.entries(parts)) {
      point[part] = sum(pick, 'pss');
      point[`${part}Private`] = sum(pick, 'private');
      point[`${part}Anonymous`] = sum(pick, 'anonymous');
    }
    const both = (part) => `${fmt(point[part]).padStart(10)} (${fmt(point[`${part}Private`])} private)`;
    const script =
      (point.scriptKiB ? ` (scripts ${fmt(point.scriptKiB)})` : '') +
      (point.objects ? ` (${point.objects.objectCount} objects)` : '');
    console.log(
      `${String(answers).padStart(4)} answers${collected ? ', collected' : '          '}: tree ${both('total')}  ` +
        `program ${both('host')}  web ${both('web')}  network ${both('network')}  ` +
        `heaps: program ${fmt(point.hostAnonymous)}, web ${fmt(point.webAnonymous)}${script}  (load ${load()})`,
    );
    if (collected) {
      // Where the web process's memory lies, for setting beside a bare page doing the same work.
      const kinds = mappingsKiB(processes.filter(parts.web).map((p) => p.pid));
      const shown = Object.entries(kinds).map(([kind, kib]) => `${kind} ${fmt(kib)}`);
      console.log(`      web process by kind of mapping: ${shown.join(', ')}`);
    }
    return point;
  };
  const canCollect =
    COLLECT && (await app.execute(`return typeof window.__corvinaTestCollectGarbage === 'function'`));
  const collectedSamples = [];
  const sample = async (answers) => {
    samples.push(measure(answers, false));
    if (!canCollect) return;
    const from = app.log().length;
    await app.execute('window.__corvinaTestCollectGarbage()');
    await new Promise((resolve) => setTimeout(resolve, SETTLE_MS));
    const objects = JSON.parse(await app.execute('return window.__corvinaTestHeapCounts?.() ?? "null"'));
    collectedSamples.push(measure(answers, { scriptKiB: sweptHeapKiB(from), objects }));
  };

  console.log(
    `Memory while chatting: ${ANSWERS} streamed answers of ~3 KB (code and TeX), a new conversation every ` +
      `${PER_CONVERSATION}${NO_CHART ? ', reporting no memory use (no memory chart)' : ''}; load average ${load()} on ` +
      `${cpus().length} cores`,
  );
  // Every call to the chat address gets the answer, streamed in pieces of four events 5 ms apart.
  await standIn.script({
    match: { path: CHAT },
    times: null,
    status: 200,
    headers: NO_CHART
      ? Object.fromEntries(Object.entries(METRIC_HEADERS).filter(([name]) => name !== 'x-corvina-memory-usage'))
      : METRIC_HEADERS,
    ...streamOf(answerPieces(), 4),
    slowStreamMs: 5,
  });
  await sample(0);
  for (let n = 1; n <= ANSWERS; n++) {
    if ((n - 1) % PER_CONVERSATION === 0) await newConversation();
    await send(`Question ${n}: how do the quarterly figures add up to a year?`);
    if (n === 1) {
      // The answer is shown as a user sees it: the code as a code block, the TeX typeset.
      const shown = await app.execute(`
        const answer = [...document.querySelectorAll('[data-testid=message-list] [data-role=assistant]')].at(-1);
        return answer ? { code: answer.querySelectorAll('pre').length, tex: answer.querySelectorAll('.katex').length,
          characters: answer.textContent.length } : null;`);
      console.log(`the first answer as shown: ${JSON.stringify(shown)}`);
    }
    if (n === 1 || n === PER_CONVERSATION || n % EVERY === 0 || n === ANSWERS) await sample(n);
  }
  if (!canCollect)
    console.log('no collection before the points (not a test-seam build, or KVX_MEMORY_COLLECT=0): judged without it');
  const judge = (points, label, judged) => {
    const first = points.find((s) => s.answers === 1);
    const fifty = points.find((s) => s.answers === EVERY) ?? first;
    const last = points.at(-1);
    const verdict = (ok) => (judged ? (ok ? 'ok' : 'OVER') : '(not judged)');
    const ratio = last.total / first.total;
    const hostGrowth = last.host - fifty.host;
    console.log(`${label}:`);
    console.log(
      `  tree after ${last.answers} answers / after the first: ${fmt(last.total)} / ${fmt(first.total)} = ` +
        `${ratio.toFixed(2)} (target <= 1.5) ${verdict(ratio <= 1.5)}`,
    );
    console.log(
      `  program process after ${last.answers} answers - after ${fifty.answers}: ${fmt(last.host)} - ${fmt(fifty.host)} = ` +
        `${(hostGrowth / MiB).toFixed(1)} MiB (target <= 10 MiB) ${verdict(hostGrowth <= 10 * MiB)}`,
    );
    // PSS and private pages move when other WebKit processes on the machine map the same libraries; the
    // anonymous memory is the program's own heaps alone.
    const heapGrowth = last.hostAnonymous - fifty.hostAnonymous;
    console.log(
      `  program's heaps after ${last.answers} answers - after ${fifty.answers}: ${fmt(last.hostAnonymous)} - ` +
        `${fmt(fifty.hostAnonymous)} = ${(heapGrowth / MiB).toFixed(1)} MiB (target <= 10 MiB) ${verdict(heapGrowth <= 10 * MiB)}`,
    );
    console.log(
      `  tree's heaps (not moved by other programs mapping the same libraries) after ${last.answers} answers / after ` +
        `the first: ${fmt(last.totalAnonymous)} / ${fmt(first.totalAnonymous)} = ` +
        `${(last.totalAnonymous / first.totalAnonymous).toFixed(2)}`,
    );
    console.log(
      `  web process's heaps after ${last.answers} answers / after the first: ${fmt(last.webAnonymous)} / ` +
        `${fmt(first.webAnonymous)} = ${(last.webAnonymous / first.webAnonymous).toFixed(2)}`,
    );
    // The first answer's point shows a conversation of one answer; a later one shows up to a whole
    // conversation. Against the point after the first whole conversation, with as much on screen, what
    // is left is what grows with the conversations left behind.
    const full = points.find((s) => s.answers === PER_CONVERSATION);
    if (full && last.answers % PER_CONVERSATION === 0 && last !== full) {
      const growth = (key) => `${((last[key] - full[key]) / MiB).toFixed(1)} MiB`;
      console.log(
        `  after ${last.answers} answers - after ${full.answers} (a conversation of ${PER_CONVERSATION} answers open at both): ` +
          `tree ${growth('total')} (${(last.total / full.total).toFixed(2)}x), heaps: web ${growth('webAnonymous')}` +
          `${last.scriptKiB && full.scriptKiB ? ` (scripts ${growth('scriptKiB')})` : ''}, program ${growth('hostAnonymous')}`,
      );
      // Objects kept per kind: what a page that keeps growing holds on to.
      const counts = (point) => point.objects?.objectTypeCounts;
      if (counts(full) && counts(last)) {
        const grown = Object.entries(counts(last))
          .map(([kind, n]) => [kind, n - (counts(full)[kind] ?? 0)])
          .filter(([, d]) => d > 0)
          .sort((a, b) => b[1] - a[1])
          .slice(0, 12);
        console.log(
          `  objects the scripts keep, after ${last.answers} answers - after ${full.answers}: ` +
            `${last.objects.objectCount - full.objects.objectCount}; by kind: ` +
            (grown.map(([kind, d]) => `${kind} +${d}`).join(', ') || 'none grew'),
        );
      }
    }
  };
  judge(samples, canCollect ? 'as found (not judged: the page\'s heap anywhere in its collection cycle)' : 'as found', !canCollect);
  if (canCollect) judge(collectedSamples, 'after a full collection of the page\'s heap (judged: what the page keeps)', true);
} finally {
  await app.close();
  await standIn.close();
}
