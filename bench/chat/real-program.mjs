// The chat figures in the real program's chat screen, against the stand-in of the maker's services
// (tools/stand-in), which notes when it writes each piece of an answer:
//   piece written → its first character on screen (200 pieces, 40 ms apart)   target median ≤ 40 ms, p99 ≤ 80 ms
//   heartbeat (a 5 ms timer) while 20,000 tokens stream at 200/s: largest gap ≤ 50 ms, fewer than 1 % of
//     its intervals over 20 ms (KVX_BENCH_TOKENS, KVX_BENCH_RATE to change), and no listener left
//     afterwards; beside it the bare reference: the same text appended to a plain text node in a
//     pre-wrap block in the message list, at the same rate, for the same time
//   (KVX_BENCH_ONLY_STREAM=1 stops after these)
//   send → the stream request leaving the page, 2,000 messages against none   target ≤ 25 ms more
//   one sidebar click → the last message of the 2,000-message conversation painted   target ≤ 150 ms; then
//     KVX_BENCH_OPENS (5) more opens from an empty conversation, with the steps on the way
//     (KVX_BENCH_ONLY_OPEN=1 skips the streaming figures)
// "On screen" is the DOM change that puts the character into the answer (a MutationObserver), as in
// composer.bench.page.ts; the page's clock and the stand-in's are the same system clock.
// usage: scripts/test-session node bench/chat/real-program.mjs   (run.sh runs it when the program is built)
import { cpus, loadavg } from 'node:os';
import { openAfterWelcome, startApp, until } from '../../e2e/lib/app.mjs';
import { startStandIn } from '../../e2e/lib/standin.mjs';
import {
  BARE_NODE,
  CHAT,
  CLICK,
  HEARTBEAT,
  HEARTBEAT_MS,
  LONG,
  METRIC_HEADERS,
  PROFILE,
  STOP_HEARTBEAT,
  TYPE,
  heartbeatLine,
  profileLines,
  profiling,
  stats,
  stream,
} from './program.mjs';

const TOKENS = Number(process.env.KVX_BENCH_TOKENS ?? 20_000);
const RATE = Number(process.env.KVX_BENCH_RATE ?? 200);
const DB = 'sqlite:kvx.db';
// KVX_BENCH_ONLY_OPEN=1 skips the streaming figures; KVX_BENCH_OPENS the opens after the first.
const OPEN_ONLY = !!process.env.KVX_BENCH_ONLY_OPEN;
const OPENS = Number(process.env.KVX_BENCH_OPENS ?? 5);

// One sidebar click on the conversation titled arguments[0], until its message arguments[1] is painted:
// the time, and what happened on the way (calls to the host and their answers, changes of the message
// list, the longest stretch the page's thread was held), noted until a second after the paint.
const OPEN = `
  const [title, lastId, done] = arguments;
  const item = [...document.querySelectorAll('[data-testid=chat-sidebar] nav button')].find((b) => b.textContent.trim() === title);
  if (!item) return done(null);
  const list = document.querySelector('[data-testid=message-list]');
  const steps = [];
  let t0 = 0;
  const at = (what) => steps.push([what, Math.round((performance.now() - t0) * 10) / 10]);
  const calls = new Map();
  const onRequest = (e) => {
    const m = JSON.parse(e.detail);
    if (m.kind === 'invoke') at('→ ' + m.cmd + (m.cmd.startsWith('plugin:sql') ? ' ' + String(m.args.query).slice(0, 40) : ''));
  };
  const onReply = (e) => at('← ' + e.detail.length + ' chars');
  document.addEventListener('corvina:ipc', onRequest, true);
  window.addEventListener('corvina:ipc-message', onReply, true);
  const observer = new MutationObserver((records) => at('list changed: ' + records.length));
  observer.observe(list, { subtree: true, childList: true });
  let longest = 0, last = 0, beating = true;
  const beat = () => { const now = performance.now(); longest = Math.max(longest, now - last); last = now; if (beating) setTimeout(beat, 1); };
  let ms = 0;
  const finish = () => {
    beating = false;
    observer.disconnect();
    document.removeEventListener('corvina:ipc', onRequest, true);
    window.removeEventListener('corvina:ipc-message', onReply, true);
    // Marks the page's own code set on the way (performance.mark), if any.
    for (const m of performance.getEntriesByType('mark')) if (m.startTime >= t0) steps.push([m.name, Math.round((m.startTime - t0) * 10) / 10]);
    steps.sort((a, b) => a[1] - b[1]);
    done({ ms, steps, longest: Math.round(longest) });
  };
  t0 = last = performance.now();
  setTimeout(beat, 1);
  item.click();
  at('click handled');
  const poll = () => {
    if (!document.querySelector('[data-message-id="' + lastId + '"]')) return requestAnimationFrame(poll);
    at('last message in the page');
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => { ms = performance.now() - t0; at('painted'); setTimeout(finish, 1000); };
      channel.port2.postMessage(0);
    });
  };
  poll();`;
// Everything up to the paint; after it, what concerns the messages only (a second read or drawing).
const openSteps = (o) => {
  const painted = o.steps.findIndex(([what]) => what === 'painted');
  const late = o.steps.slice(painted + 1).filter(([what]) => /messages|list changed/.test(what));
  return [...o.steps.slice(0, painted + 1), ...late].map(([what, t]) => `${t} ${what}`).join(' | ') +
    ` (thread held at most ${o.longest} ms in the second after the click)`;
};

const line = (label, value, target, ok) =>
  console.log(`${label.padEnd(64)} ${value.padEnd(40)} target ${target.padEnd(10)} ${ok ? 'ok' : 'OVER'}`);

// Notes every change of the last answer's text length, with the time (Date.now(), the stand-in's clock).
const WATCH = `
  const list = document.querySelector('[data-testid=message-list]');
  const seen = [];
  window.__watch = seen;
  const answer = () => [...list.querySelectorAll('[data-role=assistant]')].at(-1);
  let last = -1;
  const note = () => {
    const text = answer()?.querySelector('.whitespace-pre-wrap')?.textContent ?? '';
    if (text.length !== last) { last = text.length; seen.push([Date.now(), text.length]); }
  };
  // When each chunk event reaches the page, to split the road into the host's part and the page's.
  const events = [];
  window.__events = events;
  document.addEventListener('corvina:ipc-message', (e) => {
    for (const item of JSON.parse(e.detail)) if (item.event === 'chat-stream-chunk') events.push(Date.now());
  });
  const observer = new MutationObserver(note);
  observer.observe(list, { subtree: true, childList: true, characterData: true });
  window.__unwatch = () => observer.disconnect();
`;
// The bare reference: "word " appended to a plain text node RATE times a second for `ms`, in a pre-wrap
// block at the end of the message list, kept in view.
const BARE = `
  const [rate, ms] = arguments;
  ${BARE_NODE}
  const started = performance.now();
  let added = 0;
  const timer = setInterval(() => {
    const due = Math.floor(((performance.now() - started) * rate) / 1000);
    if (due > added) { node.appendData('word '.repeat(due - added)); added = due; }
    list.scrollTop = list.scrollHeight;
    if (performance.now() - started > ms) { clearInterval(timer); window.__bareDone = true; }
  }, 5);
`;

const standIn = await startStandIn();
await standIn.account({ preferredCulture: 'en-US', balance: 1000 });
const app = await startApp({ env: standIn.env });
const idle = () => app.execute(`return !!document.querySelector('[data-testid=input-bar] textarea:not([disabled])')`);
const click = (label, scope) => until(() => app.execute(CLICK, [label, scope]), label, LONG);
async function send(text) {
  await until(() => app.execute(TYPE, [text]), 'the composer', LONG);
  await click('Send');
  await until(async () => !(await idle()), 'the send to start', LONG);
  await until(idle, 'the send to end', LONG);
}
const lastEntry = (id) => standIn.state.log.filter((e) => e.fault === id).at(-1);

try {
  await app.setTimeouts({ script: 120_000 });
  await standIn.signInApp(app);
  await openAfterWelcome(app, '/chat');
  await until(idle, 'the chat screen', LONG);
  console.log(
    `\nThe real program's chat screen against the stand-in; load average ${loadavg()[0].toFixed(1)} on ${cpus().length} cores:`,
  );

  if (!OPEN_ONLY) await streamFigures();
  if (process.env.KVX_BENCH_ONLY_STREAM) process.exit(0);
  await openFigures();
} finally {
  await app.close();
  await standIn.close();
}

async function streamFigures() {
  // --- piece written → first character on screen ---
  const PIECES = 200;
  const piece = 'abcd';
  const latencyStream = stream(PIECES, piece, 1);
  const latencyId = await standIn.script({
    match: { path: CHAT },
    status: 200,
    headers: METRIC_HEADERS,
    ...latencyStream,
    slowStreamMs: 40,
  });
  await click('New conversation', '[data-testid=chat-sidebar]');
  await until(() => app.execute(TYPE, ['latency']), 'the composer', LONG);
  await app.execute(WATCH);
  await click('Send');
  await until(async () => !(await idle()), 'the send to start', LONG);
  await until(idle, 'the latency stream to end', LONG);
  const seen = await app.execute('window.__unwatch(); return window.__watch');
  const arrived = await app.execute('return window.__events');
  const written = lastEntry(latencyId).writtenAt;
  const latencies = [];
  const hostPart = [];
  const pagePart = [];
  for (let i = 0; i < PIECES; i++) {
    const shown = seen.find(([, length]) => length > i * piece.length);
    if (shown) latencies.push(shown[0] - written[i]);
    if (arrived[i] !== undefined) hostPart.push(arrived[i] - written[i]);
    if (shown && arrived[i] !== undefined) pagePart.push(shown[0] - arrived[i]);
  }
  const lat = stats(latencies);
  const host = stats(hostPart);
  const page = stats(pagePart);
  line(
    `piece written → first character on screen (${lat.n} pieces)`,
    `median ${lat.median} ms, p99 ${lat.p99} ms, max ${lat.max} ms`,
    '40 / 80 ms',
    lat.median <= 40 && lat.p99 <= 80,
  );
  line('  of which: written → chunk event in the page', `median ${host.median} ms, p99 ${host.p99} ms`, '—', true);
  line('  of which: chunk event → first character on screen', `median ${page.median} ms, p99 ${page.p99} ms`, '—', true);

  // --- heartbeat while a long answer streams ---
  await app.execute(`${HEARTBEAT} setTimeout(() => (window.__beat.beating = false), 10000);`);
  const idleBeat = await until(() => app.execute('return window.__beat.beating ? null : window.__beat'), 'the idle heartbeat', 60_000);
  line('  for comparison: largest heartbeat gap of the idle chat screen, 10 s', `${idleBeat.maxGap.toFixed(1)} ms`, '—', true);

  const perPiece = Math.max(1, Math.round(RATE / 20));
  await standIn.script({ match: { path: CHAT }, status: 200, headers: METRIC_HEADERS, ...stream(TOKENS, 'word ', perPiece), slowStreamMs: 50 });
  await click('New conversation', '[data-testid=chat-sidebar]');
  if (profiling) await app.execute(PROFILE);
  await app.execute(HEARTBEAT);
  const started = Date.now();
  await send('long answer');
  await new Promise((r) => setTimeout(r, 1500));
  const streamedMs = Date.now() - started;
  const longRecord = await app.execute(STOP_HEARTBEAT);
  const long = heartbeatLine(longRecord);
  const maxGap = Number(long.text.split(' ')[0]);
  line(
    `heartbeat every ${HEARTBEAT_MS} ms, ${TOKENS} tokens at ${RATE}/s (${(streamedMs / 1000).toFixed(0)} s): largest gap`,
    long.text,
    '≤ 50 ms, < 1 %',
    maxGap <= 50 && long.share < 1,
  );
  for (const l of profileLines(longRecord)) console.log(l);
  const shownLength = await app.execute(
    `return [...document.querySelectorAll('[data-testid=message-list] [data-role=assistant]')].at(-1).textContent.length`,
  );
  const expected = TOKENS * 'word '.length;
  // A late piece raised as the host would raise it must change nothing once the send has ended.
  const untouched = await app.executeAsync(`
    const done = arguments[0];
    const answer = () => [...document.querySelectorAll('[data-testid=message-list] [data-role=assistant]')].at(-1).textContent;
    const before = answer();
    document.dispatchEvent(new CustomEvent('corvina:ipc-message', { detail: JSON.stringify([
      { event: 'chat-stream-chunk', payload: JSON.stringify({ choices: [{ delta: { content: 'late' } }] }) }]) }));
    setTimeout(() => done(answer() === before), 300);`);
  line('no listener left after the stream (a late piece changes nothing)', String(untouched), 'true', untouched);
  line('  the whole answer shown', `${shownLength} of ${expected}+ characters`, '—', shownLength >= expected - 5);
  // The bare reference, in the same window and for as long.
  await click('New conversation', '[data-testid=chat-sidebar]');
  await app.execute(HEARTBEAT);
  await app.execute(BARE, [RATE, streamedMs - 1500]);
  await until(() => app.execute('return window.__bareDone === true'), 'the bare reference', LONG);
  await new Promise((r) => setTimeout(r, 1500));
  const bareRecord = await app.execute(STOP_HEARTBEAT);
  const bare = heartbeatLine(bareRecord);
  line(`  bare reference: "word " appended to a text node at ${RATE}/s, same time`, bare.text, '—', true);
  for (const l of profileLines(bareRecord)) console.log(l);
}

async function openFigures() {
  // --- send cost: 2,000 messages against none ---
  await standIn.script({ match: { path: CHAT }, times: null, status: 200, headers: METRIC_HEADERS, ...stream(1, 'ok', 1) });
  await click('New conversation', '[data-testid=chat-sidebar]');
  await send('Bench long conversation');
  const [conv] = await app.invoke('plugin:sql|select', {
    db: DB,
    query: "SELECT id, user_id FROM conversations WHERE title = 'Bench long conversation'",
    values: [],
  });
  const text = 'The quarterly figures show steady growth in every region, with the northern offices ahead of plan. '.repeat(2).slice(0, 200);
  await app.invoke('plugin:sql|execute', {
    db: DB,
    query: `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1998)
      INSERT INTO messages (id, conv_id, role, content, tokens_saved, recall_count, ts, user_id)
      SELECT $1 || '-' || i, $1, CASE i % 2 WHEN 1 THEN 'user' ELSE 'assistant' END, $2, 0, 0,
        printf('2020-01-01T%02d:%02d:%02d.000Z', i / 3600, (i / 60) % 60, i % 60), $3 FROM n`,
    values: [conv.id, text, conv.user_id],
  });
  const timeSend = async () => {
    await until(() => app.execute(TYPE, ['How much does it cost?']), 'the composer', LONG);
    const cost = await app.executeAsync(`
      const done = arguments[0];
      const box = document.querySelector('[data-testid=input-bar] textarea');
      let sentAt = 0;
      // The longest stretch the page's thread was held between Enter and the request (a 1 ms heartbeat).
      let longest = 0, last = 0, beating = true;
      const beat = () => { const now = performance.now(); longest = Math.max(longest, now - last); last = now; if (beating) setTimeout(beat, 1); };
      const onIpc = (e) => {
        if (!String(e.detail).includes('"stream_chat_request"')) return;
        document.removeEventListener('corvina:ipc', onIpc, true);
        beating = false;
        done([performance.now() - sentAt, longest]);
      };
      document.addEventListener('corvina:ipc', onIpc, true);
      sentAt = last = performance.now();
      setTimeout(beat, 1);
      box.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));`);
    await until(idle, 'the send to end', LONG);
    return cost;
  };
  const runs = 11;
  const empty = [];
  for (let i = 0; i < runs; i++) {
    await click('New conversation', '[data-testid=chat-sidebar]');
    empty.push(await timeSend());
  }
  // Open the long conversation from the sidebar with one click, which loads its 2,000 messages; the
  // list builds only the rows in view, so the wait is for the last message, painted.
  const [{ id: lastId }] = await app.invoke('plugin:sql|select', {
    db: DB,
    query: 'SELECT id FROM messages WHERE conv_id = $1 ORDER BY ts DESC LIMIT 1',
    values: [conv.id],
  });
  const opened = await app.executeAsync(OPEN, ['Bench long conversation', lastId]);
  line(
    '  opening the 2,000-message conversation (one sidebar click → last message painted)',
    opened === null ? 'not found in the sidebar' : `${opened.ms.toFixed(0)} ms`,
    '≤ 150 ms',
    opened !== null && opened.ms <= 150,
  );
  if (opened) console.log(`    the first open, step by step: ${openSteps(opened)}`);
  // Again, from an empty conversation each time (the cloud's copy was taken in the first open).
  const again = [];
  for (let i = 0; i < OPENS; i++) {
    await click('New conversation', '[data-testid=chat-sidebar]');
    await until(idle, 'the empty conversation', LONG);
    const o = await app.executeAsync(OPEN, ['Bench long conversation', lastId]);
    if (o) again.push(o);
  }
  if (again.length) {
    const a = stats(again.map((o) => o.ms));
    line(`  the same, opened ${again.length} times more`, `median ${a.median.toFixed(0)} ms, max ${a.max.toFixed(0)} ms`, '≤ 150 ms', a.max <= 150);
    const median = [...again].sort((x, y) => x.ms - y.ms)[again.length >> 1];
    console.log(`    the median one, step by step: ${openSteps(median)}`);
  }
  const full = [];
  for (let i = 0; i < runs; i++) full.push(await timeSend());
  const e = stats(empty.slice(1).map(([cost]) => cost));
  const f = stats(full.slice(1).map(([cost]) => cost));
  const eHeld = stats(empty.slice(1).map(([, held]) => held));
  const fHeld = stats(full.slice(1).map(([, held]) => held));
  line(
    'send → request leaves the page, empty conversation',
    `median ${e.median.toFixed(1)} ms (thread held at most ${eHeld.median.toFixed(0)} ms)`,
    '—',
    true,
  );
  line(
    'send → request leaves the page, 2,000 messages of 200 characters',
    `median ${f.median.toFixed(1)} ms (+${(f.median - e.median).toFixed(1)} ms; thread held at most ${fHeld.median.toFixed(0)} ms)`,
    '≤ +25 ms',
    f.median - e.median <= 25,
  );
}
