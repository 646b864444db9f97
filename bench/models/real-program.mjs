// The model-preferences search in the real program (WebKitGTK), signed in against the stand-in with a
// catalogue of 500 models, per keystroke typed through WebDriver's key actions (WebKit's whole input
// path), 150 ms apart:
//   key → list settled and painted: from the key reaching the page to the first frame drawn after the
//     panel's last change for that key                                target median ≤ 16 ms, p95 ≤ 33 ms
//   of which the page's work: key → the panel's last change, with style and layout forced there;
//     then the wait for WebKit's next frame to begin, and that frame itself (rAF → drawn)
// Beside it, the same keys into plain <input>s added to the same window, the first two filtering a
// bare list built from copies of a panel row (same styles), put back by plain DOM calls:
//   bare list: every matching model, what WebKit takes to lay out and paint the whole list;
//   bare windowed list: only as many matching rows as the panel draws, with a spacer standing in for
//     the rest as the panel's does, so the same rows enter and leave the page per key: the floor of
//     what WebKit needs for the panel's own change, with no framework in the way;
//   and a box whose key changes nothing but its own text: what any key costs to be painted at all.
// With BENCH_PERF=1, perf samples WebKit's web process while each box is typed into and prints where
// its time went, by library (JavaScriptCore and the JIT's code, WebCore's style, layout and painting
// in libwebkit2gtk, cairo and pixman's drawing).
// usage: scripts/test-session node bench/models/real-program.mjs   (under flock and taskset, see COMMON rules)
import { spawn, spawnSync } from 'node:child_process';
import { loadavg } from 'node:os';
import { enterFrame, startApp, until, webProcesses } from '../../e2e/lib/app.mjs';
import { startStandIn } from '../../e2e/lib/standin.mjs';
import { AFTER_FRAME } from '../afterFrame.mjs';

const MODELS = 500;
const PROVIDERS = ['anthropic', 'openai', 'mistral', 'google'];
const QUERIES = ['123', '409', '275', 'sonnet'];
const ROUNDS = 3;
const PAUSE = 150;
// The panel's list draws every row below this length (its windowing hook's threshold).
const WINDOW_FROM = 60;

const load = () => `load ${loadavg()[0].toFixed(2)}`;
const stats = (samples) => {
  const s = [...samples].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { median: at(0.5), p95: at(0.95), max: s[s.length - 1], n: s.length };
};
const fmt = (s) =>
  `median ${s.median.toFixed(1)} ms, p95 ${s.p95.toFixed(1)} ms, max ${s.max.toFixed(1)} ms (n ${s.n})`;

const models = Array.from({ length: MODELS }, (_, i) => ({
  id: `model-${i}`,
  display_name: `Model ${i} ${['Sonnet', 'Haiku', 'Turbo', 'Mini', 'Large'][i % 5]}`,
  provider_id: PROVIDERS[i % PROVIDERS.length],
  input_price_per_1k_usd: 0.0001 * (i % 50),
  output_price_per_1k_usd: 0.0003 * (i % 50),
  is_deprecated: i % 37 === 0,
  categories: [['chat', 'code', 'reasoning'][i % 3]],
  tier: ['fast', 'budget', 'premium'][i % 3],
  max_context_tokens: 128_000,
  max_output_tokens: 8192,
}));

// Per key: when it reached the page, the panel's last change after it (layout forced there), and the
// first frame drawn after that change.
const RECORDER = `
  const [name, listed] = arguments;${AFTER_FRAME}
  const panel = document.querySelector('[data-testid=model-preferences]');
  const box = name === 'panel' ? panel.querySelector('input[type=text]') : document.getElementById('bench-' + name);
  const r = (window.__search ??= {})[name] = { keys: [], current: null };
  // Taken while the panel's own list is still shown (the bare lists hide it).
  const rowHeight = (window.__benchRowHeight ??= panel.querySelector('li[data-model-id]').offsetHeight);
  box.addEventListener('keydown', () => {
    r.current = { at: performance.now(), changed: 0, painted: 0 };
    r.keys.push(r.current);
  }, true);
  const changed = () => {
    const k = r.current;
    if (!k) return;
    void panel.getBoundingClientRect().height;
    k.changed = performance.now();
    requestAnimationFrame(() => {
      const frame = performance.now();
      afterFrame(() => {
        if (!k.changed || performance.now() <= k.changed) return;
        k.painted = performance.now();
        // The clock counts whole milliseconds here: a frame begun in the change's millisecond is its own.
        k.frame = frame >= k.changed ? frame : undefined;
      });
    });
  };
  if (name === 'idle') box.addEventListener('input', changed);
  else if (name !== 'panel') {
    // The bare list: every listed model as a copy of a panel row, filtered by putting back those that
    // match, all of them or only as many as the panel draws.
    const list = panel.querySelector('ul');
    const template = list.querySelector('li[data-model-id]');
    const drawn = list.querySelectorAll('li[data-model-id]').length;
    const spacer = document.createElement('li');
    spacer.setAttribute('aria-hidden', 'true');
    spacer.style.borderWidth = '0';
    const rows = listed.map(([id, label]) => {
      const li = template.cloneNode(true);
      li.dataset.modelId = id;
      li.removeAttribute('aria-posinset');
      li.removeAttribute('aria-setsize');
      li.querySelector('.font-medium').textContent = label;
      return [li, (id + ' ' + li.textContent).toLowerCase()];
    });
    const bare = document.createElement('ul');
    bare.className = list.className;
    bare.dataset.benchBare = name;
    // As the panel does: a short list whole, a long one as its first rows and a spacer for the rest.
    const show = (needle) => {
      const matching = rows.filter(([, text]) => text.includes(needle)).map(([li]) => li);
      if (name === 'plain' || matching.length < ${WINDOW_FROM}) return bare.replaceChildren(...matching);
      spacer.style.height = (matching.length - drawn) * rowHeight + 'px';
      bare.replaceChildren(...matching.slice(0, drawn), spacer);
    };
    show('');
    for (const other of [list, ...document.querySelectorAll('[data-bench-bare]')]) other.style.display = 'none';
    list.after(bare);
    box.addEventListener('input', () => {
      show(box.value.toLowerCase());
      changed();
    });
  }
  else new MutationObserver(changed).observe(panel, { subtree: true, childList: true, characterData: true, attributes: true });
  box.focus();
  return document.activeElement === box;
`;
const PLAIN = `
  for (const [name, top] of [['plain', 40], ['windowed', 76], ['idle', 112]]) {
    if (document.getElementById('bench-' + name)) continue;
    const plain = document.createElement('input');
    plain.id = 'bench-' + name;
    plain.style.cssText = 'position:fixed;top:' + top + 'px;right:16px;width:320px;height:28px;z-index:9999';
    document.body.append(plain);
  }
  return true;
`;

async function profiled(app, name, body) {
  if (!process.env.BENCH_PERF) return body();
  const file = `/tmp/bench-models-${name}.perf`;
  const perf = spawn('perf', ['record', '-q', '-F', '1999', '-o', file, '-p', webProcesses(app).join(',')], { stdio: 'ignore' });
  await new Promise((r) => setTimeout(r, 500));
  const result = await body();
  perf.kill('SIGINT');
  await new Promise((r) => perf.once('exit', r));
  const report = spawnSync('perf', ['report', '-i', file, '--sort', 'dso', '--stdio', '-q', '--percent-limit', '2'], { encoding: 'utf8' });
  console.log(`  perf, web process while typing into the ${name} box (share of samples by library):`);
  console.log(report.stdout.split('\n').filter((l) => l.trim()).map((l) => `    ${l.trim()}`).join('\n'));
  return result;
}

async function typeInto(app, name) {
  return profiled(app, name, () => typeOnly(app, name));
}

async function typeOnly(app, name) {
  await app.execute(RECORDER, [name, models.filter((m) => !m.is_deprecated).map((m) => [m.id, m.display_name])]);
  const actions = [];
  for (let round = 0; round < ROUNDS; round++) {
    for (const query of QUERIES) {
      for (const ch of query) actions.push({ type: 'keyDown', value: ch }, { type: 'keyUp', value: ch }, { type: 'pause', duration: PAUSE });
      for (const _ of query)
        actions.push({ type: 'keyDown', value: '\uE003' }, { type: 'keyUp', value: '\uE003' }, { type: 'pause', duration: PAUSE });
    }
  }
  await app.keyActions(actions);
  await new Promise((r) => setTimeout(r, 500));
  return app.execute(
    `const r = window.__search[arguments[0]];
    return r.keys.filter((k) => k.painted).map((k) => ({
      work: k.changed - k.at,
      painted: k.painted - k.at,
      wait: k.frame === undefined ? null : k.frame - k.changed,
      frame: k.frame === undefined ? null : k.painted - k.frame,
    }));`,
    [name],
  );
}

const standIn = await startStandIn();
await standIn.account({ preferredCulture: 'en-US', balance: 1000 });
await standIn.catalog({ models });
const app = await startApp({ env: standIn.env });
try {
  await app.setTimeouts({ script: 60_000 });
  await standIn.signInApp(app);
  await enterFrame(app, '/settings?tab=models');
  const rows = await until(
    async () => {
      // The whole list's length: what its rows tell of it, or their count when every row is drawn.
      const n = await app.execute(
        `const rows = document.querySelectorAll('[data-testid=model-preferences] li[data-model-id]');
        return rows.length === 0 ? 0 : Number(rows[0].getAttribute('aria-setsize') ?? rows.length);`,
      );
      return n > 400 ? n : 0;
    },
    'the 500 models listed',
    60_000,
  );
  await new Promise((r) => setTimeout(r, 1500));
  await app.execute(PLAIN);
  console.log(`\nModel-preferences search in the real program, ${rows} rows, keys ${PAUSE} ms apart; ${load()}`);
  const panel = await typeInto(app, 'panel');
  const plain = await typeInto(app, 'plain');
  const windowed = await typeInto(app, 'windowed');
  const idle = await typeInto(app, 'idle');
  // After the page's work: the wait for WebKit's next frame to begin (its requestAnimationFrame
  // callbacks), then that frame's own style, layout and painting until it is drawn.
  const split = (all) => {
    const keys = all.filter((k) => k.frame !== null);
    return [
      `      then to the frame's start: ${fmt(stats(keys.map((k) => k.wait)))}`,
      `      the frame, rAF → drawn:    ${fmt(stats(keys.map((k) => k.frame)))}`,
    ].join('\n');
  };
  const painted = stats(panel.map((k) => k.painted));
  console.log(
    `  key → list settled, painted:  ${fmt(painted)}   target median ≤ 16, p95 ≤ 33 ms: ${painted.median <= 16 && painted.p95 <= 33 ? 'ok' : 'OVER'}`,
  );
  console.log(`    of which the page's work:   ${fmt(stats(panel.map((k) => k.work)))}`);
  console.log(split(panel));
  console.log(`  bare list, key → painted:      ${fmt(stats(plain.map((k) => k.painted)))}`);
  console.log(`    of which the page's work:   ${fmt(stats(plain.map((k) => k.work)))}`);
  console.log(`  bare windowed list, painted:   ${fmt(stats(windowed.map((k) => k.painted)))}`);
  console.log(`    of which the page's work:   ${fmt(stats(windowed.map((k) => k.work)))}`);
  console.log(split(windowed));
  console.log(`  a key changing only its box:  ${fmt(stats(idle.map((k) => k.painted)))}`);
  console.log(`${split(idle)}; ${load()}`);
} finally {
  await app.close();
  await standIn.close();
}
