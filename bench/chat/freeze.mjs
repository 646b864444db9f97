// Oversized and hostile answers in the real program's chat screen, against the stand-in of the maker's
// services (tools/stand-in). For each answer: the longest stretch the page's thread was held while it
// arrived and was shown (a 5 ms heartbeat), and the peak resident memory of WebKit's web process.
//   target: no stretch over 200 ms, the web process under 1 GiB
// Each answer is streamed into a new conversation; one the page has not shown within KVX_FREEZE_LIMIT_S
// (default 180) seconds counts as frozen, and the program is started anew for the next. Beside each,
// the bare reference: the same text fed to a plain pre-wrap node in the same window for as long.
// KVX_BENCH_PROFILE=1 splits every stretch over 20 ms by where its time went (program.mjs, PROFILE);
// KVX_BENCH_PERF=1 samples the web process with perf meanwhile and prints its main thread's time by library.
// usage: scripts/test-session node bench/chat/freeze.mjs [name ...]   (the names below; default all)
import { readFileSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { openAfterWelcome, startApp, until } from '../../e2e/lib/app.mjs';
import { startStandIn } from '../../e2e/lib/standin.mjs';
import {
  BARE_NODE,
  CHAT,
  HEARTBEAT,
  LONG,
  METRIC_HEADERS,
  PROFILE,
  STOP_HEARTBEAT,
  chatDriver,
  heartbeatLine,
  mib,
  profileLines,
  profiling,
  sampled,
  streamOf,
  watchPeakMemory,
} from './program.mjs';

const LIMIT_MS = Number(process.env.KVX_FREEZE_LIMIT_S ?? 180) * 1000;
const STRETCH_TARGET_MS = 200;
const MEMORY_TARGET = 1024 * 1024 * 1024;

// The renderer's budgets, read from its source so that "just under" follows them.
const budgetSource = readFileSync(new URL('../../ui/chat/renderBudget.ts', import.meta.url), 'utf8');
const budget = (name) => Number(new RegExp(`export const ${name} = ([\\d_]+);`).exec(budgetSource)[1].replaceAll('_', ''));
const FORMULA_BUDGET = budget('FORMULA_BUDGET');
const MESSAGE_BUDGET = budget('MESSAGE_BUDGET');

// --- the answers ---
const terms = (n) => Array.from({ length: n }, (_, i) => `a_{${i + 1}} x^{${i + 1}}`).join(' + ');
const formulaAnswer = (source) => `Here is the expansion:\n\n$$${source}$$\n\nThat is all.`;
// A formula source of about `chars` characters, and no more.
function formulaOf(chars) {
  let n = Math.floor(chars / 20);
  while (terms(n + 1).length <= chars) n += 1;
  while (terms(n).length > chars) n -= 1;
  return terms(n);
}
const quote = (levels) => Array.from({ length: levels }, (_, i) => `${'>'.repeat(i + 1)} quoted`).join('\n');
function nestedList(bytes) {
  const lines = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const line = `${'  '.repeat(i % 48)}- item ${i}`;
    lines.push(line);
    size += line.length + 1;
  }
  return lines.join('\n');
}
// An ordinary answer of `tokens` words: headings, paragraphs with bold and inline maths, a code block
// and a small display formula now and then, as a model writes them, streamed a word at a time.
function ordinaryTokens(tokens) {
  const out = [];
  const words = 'the quarterly figures show steady growth in every region with northern offices ahead of plan while costs stay flat'.split(' ');
  for (let section = 1; out.length < tokens; section++) {
    out.push(`## Section ${section}\n\n`);
    for (let p = 0; p < 4 && out.length < tokens; p++) {
      for (let w = 0; w < 60; w++) out.push(w === 10 ? '**important** ' : w === 30 ? '\\(x^2 + y^2\\) ' : `${words[(w + p) % words.length]} `);
      out.push('\n\n');
    }
    if (section % 3 === 0) out.push('```python\n', 'for i in range(10):\n', '    print(i)\n', '```\n\n');
    if (section % 4 === 0) out.push('$$\\sum_{k=1}^{n} k = \\frac{n(n+1)}{2}$$\n\n');
  }
  return out.slice(0, tokens);
}
// A message of about `chars` characters of ordinary prose with headings, bold and inline maths.
function messageOf(chars) {
  let text = '';
  for (const token of ordinaryTokens(Math.ceil(chars / 4))) {
    if (text.length + token.length > chars) break;
    text += token;
  }
  return text;
}
const pieces = (text, size) => Array.from({ length: Math.ceil(text.length / size) }, (_, i) => text.slice(i * size, (i + 1) * size));

// name, what, the events' texts, events per written piece, ms between pieces.
const whole = (text) => ({ events: pieces(text, 2000), perPiece: 25, everyMs: 50 });
const INPUTS = [
  { name: 'ordinary', what: 'an ordinary answer of 20,000 tokens at 1,000/s', events: ordinaryTokens(20_000), perPiece: 50, everyMs: 50 },
  { name: 'formula-budget', what: `the largest formula under the budget (${FORMULA_BUDGET} characters)`, ...whole(formulaAnswer(formulaOf(FORMULA_BUDGET))) },
  { name: 'message-budget', what: `the largest message under the budget (${MESSAGE_BUDGET} characters)`, ...whole(messageOf(MESSAGE_BUDGET)) },
  { name: 'formula-500', what: 'a display formula of 500 terms', ...whole(formulaAnswer(terms(500))) },
  { name: 'formula-3000', what: 'a display formula of 3,000 terms', ...whole(formulaAnswer(terms(3_000))) },
  { name: 'formula-15000', what: 'a display formula of 15,000 terms', ...whole(formulaAnswer(terms(15_000))) },
  { name: 'quote-1000', what: 'a quote 1,000 levels deep', ...whole(quote(1_000)) },
  { name: 'list-4mb', what: '4 MB of nested list lines', ...whole(nestedList(4 * 1024 * 1024)) },
];

const wanted = process.argv.slice(2);
const chosen = wanted.length ? INPUTS.filter((i) => wanted.includes(i.name)) : INPUTS;

const standIn = await startStandIn();
await standIn.account({ preferredCulture: 'en-US', balance: 1000 });

async function openProgram() {
  const app = await startApp({ env: standIn.env });
  await app.setTimeouts({ script: LIMIT_MS });
  await standIn.signInApp(app);
  await openAfterWelcome(app, '/chat');
  await until(chatDriver(app).idle, 'the chat screen', LONG);
  return app;
}

// Polls `predicate` until it holds or `deadline` passes (a page held for long makes each poll wait).
async function within(predicate, deadline) {
  while (Date.now() < deadline) {
    if (await predicate().catch(() => false)) return true;
    await new Promise((r) => setTimeout(r, 100));
  }
  return false;
}

// The bare reference for each answer: its whole text appended, in as long as the program took to show
// it, to a plain text node in a pre-wrap block at the end of the same window's message list, kept in
// view, a step every 16 ms as the typewriter steps; then two seconds more, as for the program.
const BARE = `
  const [text, ms, done] = arguments;
  ${BARE_NODE}
  const started = performance.now();
  let added = 0;
  const timer = setInterval(() => {
    const due = Math.min(text.length, Math.ceil(((performance.now() - started) / ms) * text.length));
    if (due > added) { node.appendData(text.slice(added, due)); added = due; }
    list.scrollTop = list.scrollHeight;
    if (added >= text.length) { clearInterval(timer); setTimeout(() => done(true), 2000); }
  }, 16);
`;

const line = (label, value, ok) => console.log(`${label.padEnd(58)} ${value.padEnd(70)} ${ok ? 'ok' : 'OVER'}`);

console.log(
  `\nOversized answers in the real program's chat screen (targets: longest stretch ≤ ${STRETCH_TARGET_MS} ms, web process < 1 GiB);` +
    ` load average ${loadavg().map((l) => l.toFixed(1)).join(' ')} on ${cpus().length} cores:`,
);
let app = await openProgram();
try {
  for (const input of chosen) {
    const drive = chatDriver(app);
    const text = input.events.join('');
    await standIn.script({ match: { path: CHAT }, status: 200, headers: METRIC_HEADERS, ...streamOf(input.events, input.perPiece), slowStreamMs: input.everyMs });
    await drive.newConversation();
    await drive.type(`bench ${input.name}`);
    if (profiling) await app.execute(PROFILE);
    await app.execute(HEARTBEAT);
    const memory = watchPeakMemory(app);
    const perf = sampled(app, `freeze-${input.name}`);
    const started = Date.now();
    await drive.click('Send');
    const deadline = started + LIMIT_MS;
    const sent = await within(async () => !(await drive.idle()), deadline);
    const ended = sent && (await within(drive.idle, deadline));
    // Whatever the page does once the stream has ended (the last reveal, the save) counts too.
    const settled = ended && (await within(() => app.executeAsync('setTimeout(() => arguments[0](true), 2000)'), deadline));
    const seconds = ((Date.now() - started) / 1000).toFixed(1);
    const peak = memory.stop();
    if (!settled) {
      await perf.stop();
      line(`${input.what} (${mib(text.length)})`, `not shown after ${seconds} s; web process ${mib(peak)}`, false);
      await app.close();
      app = await openProgram();
      continue;
    }
    const beatRecord = await app.execute(STOP_HEARTBEAT);
    const beat = heartbeatLine(beatRecord);
    const shownChars = await app.execute(
      `return [...document.querySelectorAll('[data-testid=message-list] [data-role=assistant]')].at(-1).textContent.length`,
    );
    const maxGap = Number(beat.text.split(' ')[0]);
    line(
      `${input.what} (${(text.length / 1024).toFixed(0)} KiB)`,
      `longest stretch ${beat.text.split(';')[0]}; web process ${mib(peak)}; ${seconds} s; ${shownChars} chars shown`,
      maxGap <= STRETCH_TARGET_MS && peak < MEMORY_TARGET,
    );
    for (const l of profileLines(beatRecord)) console.log(l);
    await perf.stop();

    await drive.newConversation();
    if (profiling) await app.execute(PROFILE);
    await app.execute(HEARTBEAT);
    const bareMemory = watchPeakMemory(app);
    const barePerf = sampled(app, `freeze-${input.name}-bare`);
    await app.executeAsync(BARE, [text, Math.max(500, Date.now() - started - 2000)]);
    const barePeak = bareMemory.stop();
    const bareRecord = await app.execute(STOP_HEARTBEAT);
    await app.execute('document.querySelector("[data-bare]")?.remove()');
    line(
      '  bare reference: the same text appended to a pre-wrap node',
      `longest stretch ${heartbeatLine(bareRecord).text.split(';')[0]}; web process ${mib(barePeak)}`,
      true,
    );
    for (const l of profileLines(bareRecord)) console.log(l);
    await barePerf.stop();
  }
} finally {
  await app.close();
  await standIn.close();
}
console.log(`load average after: ${loadavg().map((l) => l.toFixed(1)).join(' ')}`);
