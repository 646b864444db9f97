// Typing in the real program's chat composer, with a 2,000-message conversation open and 1,000
// conversations in the sidebar, against a plain <textarea> added to the same window in the same run.
//   keystroke → character painted (WebDriver key actions 100 ms and 8 ms apart, the boxes taking turns
//     at going first)   target median ≤ 16 ms,
//     p95 ≤ 33 ms, and within 1.5× the plain box; split into the page's handling and the next frame
//   200 characters through the X server (xdotool, 8 ms a key) → all in the box   (the plain box beside it)
// "Keystroke" is the key event reaching the page; "painted" is the first
// task after the animation frame that follows the character's input event, when the frame has been
// drawn. Also: one sidebar click → the last message of the 2,000-message conversation painted.
// usage: scripts/test-session node bench/chat/typing.mjs   (under flock and taskset, see bench/README)
// KVX_BENCH_PERF=1 samples WebKit's web process with perf while each box is typed into at the typist's
// pace, and prints where its time went (by library on the main thread, by thread in the whole process).
import { execFile } from 'node:child_process';
import { cpus, loadavg } from 'node:os';
import { openAfterWelcome, startApp, startWindowManager, until, windowsTitled } from '../../e2e/lib/app.mjs';
import { startStandIn } from '../../e2e/lib/standin.mjs';
import { AFTER_FRAME } from '../afterFrame.mjs';
import { sampled } from './program.mjs';

const DB = 'sqlite:kvx.db';
const LONG = 300_000;
const KEYS = 200;
const TEXT = 'the quick brown fox jumps over the lazy dog and '.repeat(10).slice(0, KEYS);
const LONG_TITLE = 'Bench long conversation';

const xdotool = (...args) =>
  new Promise((resolve, reject) =>
    execFile('xdotool', args, (error, stdout) => (error ? reject(error) : resolve(stdout.trim()))),
  );
const stats = (samples) => {
  const s = [...samples].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { median: at(0.5), p95: at(0.95), max: s[s.length - 1], n: s.length };
};
const fmt = (s) =>
  !s.n
    ? 'no samples'
    : `median ${s.median.toFixed(1)} ms, p95 ${s.p95.toFixed(1)} ms, max ${s.max.toFixed(1)} ms (n ${s.n})`;
const load = () => `load ${loadavg()[0].toFixed(2)}`;

// Records, per box, each printable key's time to paint, and when the box last changed.
const RECORDER = `
  // Per key: to painted (the key reaching the page → the frame after its character), of which the
  // page's handling (the key and its input event, the view's own handlers and layout included, up to
  // the input event leaving the document) and the drawing of the next frame.
  const boxes = (window.__typingBoxes ??= new Map());
  if (!window.__typingHandled) {
    window.__typingHandled = true;
    document.addEventListener('input', (e) => {
      const r = boxes.get(e.target);
      if (r && r.current !== undefined) r.handled.push(performance.now() - r.current);
    });
  }
${AFTER_FRAME}
  const add = (box, name) => {
    // Keys are paired with the input they caused by the length of the text: the boxes start empty and
    // each key adds one character at the end.
    const r = { samples: [], handled: [], drawn: [], keyAt: [], lastInput: 0, current: undefined };
    (window.__typing ??= {})[name] = r;
    boxes.set(box, r);
    box.addEventListener('keydown', (e) => {
      if (e.key.length !== 1) return;
      // The page's clock when the key reaches it: the driver stamps its synthetic keys when it plans
      // them, not when it sends them, so the event's own stamp says nothing here.
      r.keyAt[box.value.length] = performance.now();
    }, true);
    box.addEventListener('input', () => {
      r.lastInput = performance.now();
      const t0 = r.keyAt[box.value.length - 1];
      r.current = t0;
      if (t0 === undefined) return;
      r.keyAt[box.value.length - 1] = undefined;
      requestAnimationFrame(() => {
        const frame = performance.now();
        afterFrame(() => {
          const now = performance.now();
          r.samples.push(now - t0);
          r.drawn.push(now - frame);
        });
      });
    }, true);
  };
  if (!document.getElementById('bench-plain')) {
    const plain = document.createElement('textarea');
    plain.id = 'bench-plain';
    plain.style.cssText = 'position:fixed;top:40px;right:16px;width:320px;height:48px;z-index:9999';
    document.body.append(plain);
    add(plain, 'plain');
  }
  add(document.querySelector('[data-testid=input-bar] textarea'), 'composer');
`;
// Empties a box the way the page would see a user do it (React reads the native value setter).
const CLEAR = `
  const box = arguments[0] === 'plain' ? document.getElementById('bench-plain') : document.querySelector('[data-testid=input-bar] textarea');
  Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(box, '');
  box.dispatchEvent(new Event('input', { bubbles: true }));
  const r = window.__typing[arguments[0]];
  r.samples = []; r.handled = []; r.drawn = []; r.keyAt = [];
  box.focus();
  return true;
`;
const FOCUS = `
  const box = arguments[0] === 'plain' ? document.getElementById('bench-plain') : document.querySelector('[data-testid=input-bar] textarea');
  box.focus();
  return document.activeElement === box;
`;
const VALUE = `
  const box = arguments[0] === 'plain' ? document.getElementById('bench-plain') : document.querySelector('[data-testid=input-bar] textarea');
  return box.value.length;
`;

async function typeWithDriver(app, name, pauseMs) {
  await app.execute(CLEAR, [name]);
  await until(() => app.execute(FOCUS, [name]), `focus on ${name}`);
  const actions = [];
  for (const ch of TEXT)
    actions.push({ type: 'keyDown', value: ch }, { type: 'keyUp', value: ch }, { type: 'pause', duration: pauseMs });
  await app.keyActions(actions);
  await until(async () => (await app.execute(VALUE, [name])) === KEYS, `${name} to hold every character`, 60_000);
  await new Promise((r) => setTimeout(r, 300));
  return app.execute(
    `const r = window.__typing[arguments[0]]; return { painted: r.samples, handled: r.handled, drawn: r.drawn };`,
    [name],
  );
}

// Through the X server: every character typed 8 ms apart; answers the time until the box held them all
// (the keys queue up behind each other, so this is the page's throughput, not each key's latency).
async function typeWithX(app, name) {
  await app.execute(CLEAR, [name]);
  await until(() => app.execute(FOCUS, [name]), `focus on ${name}`);
  const started = await app.execute('return performance.now()');
  await xdotool('type', '--delay', '8', TEXT);
  const done = await until(
    async () =>
      (await app.execute(VALUE, [name])) === KEYS
        ? app.execute('return window.__typing[arguments[0]].lastInput', [name])
        : 0,
    `${name} to hold every character`,
    120_000,
  ).catch(() => 0);
  if (!done) console.log(`  (${name} held ${await app.execute(VALUE, [name])} of ${KEYS} characters)`);
  await new Promise((r) => setTimeout(r, 300));
  return { total: done ? done - started : NaN };
}

const standIn = await startStandIn();
await standIn.account({ preferredCulture: 'en-US', balance: 1000 });
let manager = null;
const app = await startApp({ env: standIn.env });
try {
  await app.setTimeouts({ script: 120_000 });
  await standIn.signInApp(app);
  await openAfterWelcome(app, '/chat');
  await until(
    () => app.execute(`return !!document.querySelector('[data-testid=input-bar] textarea')`),
    'the chat screen',
    LONG,
  );
  const [{ value: userId }] = await app.invoke('plugin:sql|select', {
    db: DB,
    query: "SELECT value FROM settings WHERE key = 'USER_ID'",
    values: [],
  });
  await app.invoke('plugin:sql|execute', {
    db: DB,
    query: `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 999)
      INSERT INTO conversations (id, title, created_at, updated_at, user_id)
      SELECT 'bench-' || i, 'Conversation ' || i, printf('2026-01-01T%02d:%02d:00.000Z', i / 60 % 24, i % 60),
        printf('2026-01-01T%02d:%02d:00.000Z', i / 60 % 24, i % 60), $1 FROM n`,
    values: [userId],
  });
  const longId = 'bench-long';
  const text = 'The quarterly figures show steady growth in every region, with the northern offices ahead of plan. '
    .repeat(2)
    .slice(0, 200);
  await app.invoke('plugin:sql|execute', {
    db: DB,
    query: 'INSERT INTO conversations (id, title, created_at, updated_at, user_id) VALUES ($1, $2, $3, $3, $4)',
    values: [longId, LONG_TITLE, '2026-02-01T00:00:00.000Z', userId],
  });
  await app.invoke('plugin:sql|execute', {
    db: DB,
    query: `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)
      INSERT INTO messages (id, conv_id, role, content, tokens_saved, recall_count, ts, user_id)
      SELECT $1 || '-' || i, $1, CASE i % 2 WHEN 1 THEN 'user' ELSE 'assistant' END, $2 || ' #' || i, 0, 0,
        printf('2020-01-01T%02d:%02d:%02d.000Z', i / 3600, (i / 60) % 60, i % 60), $3 FROM n`,
    values: [longId, text, userId],
  });
  await openAfterWelcome(app, '/chat');
  await until(
    // The sidebar draws only the rows in view; its scroll height stands for the whole list (every row is
    // at least 20 px tall).
    () => app.execute(`return (document.querySelector('[data-testid=chat-sidebar] nav')?.scrollHeight ?? 0) >= 1000 * 20`),
    'the 1,000 conversations in the sidebar',
    LONG,
  );
  console.log(`\nTyping in the real program's composer; ${cpus().length} cores`);

  // One click on the long conversation → its last message painted.
  const opened = await app.executeAsync(
    `
    const [title, lastId, done] = arguments;
    const row = [...document.querySelectorAll('[data-testid=chat-sidebar] nav button')].find((b) => b.textContent.trim() === title);
    const t0 = performance.now();
    row.click();
    const poll = () => {
      const last = document.querySelector('[data-message-id="' + lastId + '"]');
      if (!last) return requestAnimationFrame(poll);
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = () => done(performance.now() - t0);
        channel.port2.postMessage(0);
      });
    };
    poll();`,
    [LONG_TITLE, `${longId}-2000`],
  );
  console.log(
    `one sidebar click → last of 2,000 messages painted: ${opened.toFixed(1)} ms (target ≤ 150 ms); ${load()}`,
  );

  await app.execute(RECORDER);
  // 100 ms apart is a fast typist; 8 ms is a burst, where the keys queue up behind each other.
  for (const pauseMs of [100, 8]) {
    const rounds = pauseMs === 8 ? 4 : 2;
    const composer = { painted: [], handled: [], drawn: [] };
    const plain = { painted: [], handled: [], drawn: [] };
    for (let i = 0; i < rounds; i++) {
      // The boxes take turns at going first, so neither gains from the other's place in the run.
      const order = [
        ['plain', plain],
        ['composer', composer],
      ];
      for (const [name, into] of i % 2 ? order.reverse() : order) {
        const perf = pauseMs === 100 && i === 0 ? sampled(app, `typing-${name}`) : null;
        const got = await typeWithDriver(app, name, pauseMs);
        if (perf) {
          console.log(`  ${name}, typed ${pauseMs} ms apart:`);
          await perf.stop();
        }
        for (const k of Object.keys(into)) into[k].push(...got[k]);
      }
    }
    const c = stats(composer.painted);
    const p = stats(plain.painted);
    console.log(`keystroke → painted, WebDriver key actions ${pauseMs} ms apart, ${rounds}×${KEYS} keys; ${load()}`);
    console.log(
      `  composer:       ${fmt(c)}   target median ≤ 16, p95 ≤ 33 ms: ${c.median <= 16 && c.p95 <= 33 ? 'ok' : 'OVER'}`,
    );
    console.log(
      `  plain textarea: ${fmt(p)}   composer/plain median ${(c.median / p.median).toFixed(2)}×, p95 ${(c.p95 / p.p95).toFixed(2)}× (target ≤ 1.5×)`,
    );
    console.log(
      `    of which handled by the page: composer ${fmt(stats(composer.handled))}; plain ${fmt(stats(plain.handled))}`,
    );
    console.log(
      `    of which the frame drawn:     composer ${fmt(stats(composer.drawn))}; plain ${fmt(stats(plain.drawn))}`,
    );
  }

  // Through the X server: the window must hold the keyboard focus, which takes a window manager.
  manager = await startWindowManager();
  const [windowId] = windowsTitled('Corvina');
  if (windowId) {
    await xdotool('windowactivate', '--sync', windowId).catch(() => {});
    await xdotool('windowfocus', '--sync', windowId).catch(() => {});
    const x = { plain: [], composer: [] };
    for (const name of ['plain', 'composer', 'composer', 'plain']) x[name].push((await typeWithX(app, name)).total);
    console.log(
      `${KEYS} characters through the X server (xdotool type --delay 8), until all were in the box, twice each; ${load()}`,
    );
    const both = (list) => `${list.map((t) => t.toFixed(0)).join(' and ')} ms`;
    console.log(`  composer:       ${both(x.composer)}`);
    console.log(`  plain textarea: ${both(x.plain)}`);
  } else {
    console.log('  (no window titled Corvina: the X server path was not measured)');
  }
} finally {
  await app.close();
  manager?.kill();
  await standIn.close();
}
