// Memory while chatting, in the real program against the stand-in of the maker's services: answers of
// about 3 KB (prose, a code block and TeX) streamed one after another, a new conversation every 20,
// and the proportional set size (PSS) of the program's own process and of each of WebKit's processes
// after the first answer and then every 50.
//   targets: after the last answer the whole tree at most 1.5× its figure after the first answer;
//            the program's own process grows at most 10 MiB after the first 50 answers
// usage: scripts/test-session node bench/chat/memory.mjs [answers (500)]
import { readFileSync, readdirSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { openAfterWelcome, programPids, startApp, until } from '../../e2e/lib/app.mjs';
import { startStandIn } from '../../e2e/lib/standin.mjs';
import { CHAT, LONG, METRIC_HEADERS, chatDriver, streamOf } from './program.mjs';

const ANSWERS = Number(process.argv[2] ?? 500);
const PER_CONVERSATION = 20;
const EVERY = 50;
const MiB = 1024;

// About 3 KB in about 60 pieces: a paragraph, a fenced code block, display and inline TeX, a list.
function answerPieces() {
  const text = [
    'Here is how the figures fit together, step by step, with the working shown below. ',
    'The quarterly growth is compounded, so the yearly rate follows from the product of the four quarters. ',
    '\n\n```python\n',
    'def yearly_rate(quarters):\n    total = 1.0\n    for q in quarters:\n        total *= 1 + q\n    return total - 1\n\n',
    'print(yearly_rate([0.021, 0.018, 0.025, 0.019]))\n',
    '```\n\n',
    'In symbols, with $q_i$ the growth of quarter $i$:\n\n',
    '$$\n r = \\prod_{i=1}^{4} (1 + q_i) - 1 \\approx \\sum_{i=1}^{4} q_i + \\sum_{i<j} q_i q_j\n$$\n\n',
    'and for small rates the second sum is below $\\frac{3}{8} \\max_i q_i^2$, which is why the simple sum ',
    'is close. A few points to keep in mind:\n\n',
    '- the rates are fractions, not percentages;\n- the quarters must be in order only for the running total;\n',
    '- rounding belongs at the end, never in between.\n\n',
  ].join('');
  let body = text;
  while (body.length < 3000) body += 'The same reasoning holds for the monthly figures, twelve factors instead of four. ';
  const pieces = [];
  for (let i = 0; i < body.length; i += 50) pieces.push(body.slice(i, i + 50));
  return pieces;
}

// The program's process and every process below it (WebKit's web and network processes).
function tree(rootPid) {
  const children = new Map();
  const names = new Map();
  for (const entry of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'latin1');
      names.set(Number(entry), stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')')));
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  const found = [];
  const todo = [rootPid];
  while (todo.length) {
    const pid = todo.pop();
    found.push({ pid, name: names.get(pid) ?? '?' });
    todo.push(...(children.get(pid) ?? []));
  }
  return found;
}

function pssKiB(pid) {
  try {
    const line = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8')
      .split('\n')
      .find((l) => l.startsWith('Pss:'));
    return Number(line.split(/\s+/)[1]);
  } catch {
    return 0;
  }
}

const load = () => loadavg()[0].toFixed(2);
const fmt = (kib) => `${(kib / MiB).toFixed(1)} MiB`;

const standIn = await startStandIn();
await standIn.account({ preferredCulture: 'en-US', balance: 1000 });
const app = await startApp({ env: standIn.env });
const { newConversation, send, idle } = chatDriver(app);
const samples = [];
try {
  await app.setTimeouts({ script: 120_000 });
  await standIn.signInApp(app);
  await openAfterWelcome(app, '/chat');
  await until(idle, 'the chat screen', LONG);
  const [hostPid] = programPids(app.home).map(Number);
  const sample = (answers) => {
    const processes = tree(hostPid).map((p) => ({ ...p, pss: pssKiB(p.pid) }));
    const host = processes.find((p) => p.pid === hostPid).pss;
    const web = processes.filter((p) => p.name.startsWith('WebKitWebProc')).reduce((s, p) => s + p.pss, 0);
    const network = processes.filter((p) => p.name.startsWith('WebKitNetwork')).reduce((s, p) => s + p.pss, 0);
    const total = processes.reduce((s, p) => s + p.pss, 0);
    samples.push({ answers, host, web, network, total });
    console.log(
      `${String(answers).padStart(4)} answers: tree ${fmt(total).padStart(10)}  program ${fmt(host).padStart(10)}  ` +
        `web ${fmt(web).padStart(10)}  network ${fmt(network).padStart(9)}  (load ${load()})`,
    );
  };

  console.log(
    `Memory while chatting: ${ANSWERS} streamed answers of ~3 KB (code and TeX), a new conversation every ` +
      `${PER_CONVERSATION}; load average ${load()} on ${cpus().length} cores`,
  );
  // Every call to the chat address gets the answer, streamed in pieces of four events 5 ms apart.
  await standIn.script({
    match: { path: CHAT },
    times: null,
    status: 200,
    headers: METRIC_HEADERS,
    ...streamOf(answerPieces(), 4),
    slowStreamMs: 5,
  });
  sample(0);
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
    if (n === 1 || n % EVERY === 0 || n === ANSWERS) sample(n);
  }
  const first = samples.find((s) => s.answers === 1);
  const fifty = samples.find((s) => s.answers === EVERY) ?? first;
  const last = samples.at(-1);
  const ratio = last.total / first.total;
  const hostGrowth = last.host - fifty.host;
  console.log(
    `tree after ${last.answers} answers / after the first: ${fmt(last.total)} / ${fmt(first.total)} = ` +
      `${ratio.toFixed(2)} (target <= 1.5) ${ratio <= 1.5 ? 'ok' : 'OVER'}`,
  );
  console.log(
    `program process after ${last.answers} answers - after ${fifty.answers}: ${fmt(last.host)} - ${fmt(fifty.host)} = ` +
      `${(hostGrowth / MiB).toFixed(1)} MiB (target <= 10 MiB) ${hostGrowth <= 10 * MiB ? 'ok' : 'OVER'}`,
  );
} finally {
  await app.close();
  await standIn.close();
}
