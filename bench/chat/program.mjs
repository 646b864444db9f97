// What the benchmarks of the real program's chat screen share: scripted answers for the stand-in, the
// page scripts that press the composer's buttons, the heartbeat that times the page's thread, and the
// memory of WebKit's web process.
import { execFileSync, spawn } from 'node:child_process';
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { programPids, until } from '../../e2e/lib/app.mjs';

export const CHAT = '/v1/chat/completions';
export const LONG = 300_000;

export const event = (content) => `data: ${JSON.stringify({ choices: [{ index: 0, delta: { content } }] })}\n\n`;

// A body of `count` events, cut after every `perPiece` of them; the end marker is a piece of its own.
export function stream(count, text, perPiece) {
  const one = Buffer.byteLength(event(text));
  const splitAt = [];
  for (let n = perPiece; n <= count; n += perPiece) splitAt.push(n * one);
  return { body: event(text).repeat(count) + 'data: [DONE]\n\n', splitAt };
}

// A body that carries `pieces` (texts of any size) one event each, cut after every `perPiece` events.
export function streamOf(pieces, perPiece) {
  const events = pieces.map(event);
  const splitAt = [];
  let bytes = 0;
  events.forEach((e, i) => {
    bytes += Buffer.byteLength(e);
    if ((i + 1) % perPiece === 0) splitAt.push(bytes);
  });
  return { body: events.join('') + 'data: [DONE]\n\n', splitAt };
}

// The answer of the chatting-memory soaks (the program's and the bare pages'): about 3 KB in about 60
// pieces: a paragraph, a fenced code block, display and inline TeX, a list.
export function answerPieces() {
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

export const METRIC_HEADERS = {
  'content-type': 'text/event-stream',
  'x-corvina-tokens-saved': '120',
  'x-corvina-original-tokens': '400',
  'x-corvina-compressed-tokens': '280',
  'x-corvina-compression-ratio': '0.3',
  'x-corvina-customer-charge-usd': '0.0012',
  'x-corvina-memory-usage': '2048',
};

export const stats = (samples) => {
  const s = [...samples].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { median: at(0.5), p99: at(0.99), max: s[s.length - 1], n: s.length };
};

export const CLICK = `
  const [label, scope] = arguments;
  const root = scope ? document.querySelector(scope) : document;
  const button = root && [...root.querySelectorAll('button')].find((b) =>
    (b.getAttribute('aria-label') || b.textContent || '').trim() === label && !b.disabled);
  if (!button) return false;
  button.click();
  return true;
`;
export const TYPE = `
  const box = document.querySelector('[data-testid=input-bar] textarea');
  if (!box || box.disabled) return false;
  Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(box, arguments[0]);
  box.dispatchEvent(new Event('input', { bubbles: true }));
  return true;
`;

// For a bare reference: a plain text node in a pre-wrap block at the end of the message list (list,
// block and node in the script that follows it).
export const BARE_NODE = `
  const list = document.querySelector('[data-testid=message-list]');
  const block = document.createElement('div');
  block.style.whiteSpace = 'pre-wrap';
  block.dataset.bare = '';
  const node = document.createTextNode('');
  block.appendChild(node);
  list.insertBefore(block, list.querySelector('[data-testid=message-list-end]'));
`;

// The page's thread, timed by a timer asked for every HEARTBEAT_MS: the longest stretch between two
// beats, and how many intervals there were and how many of them went over 20 ms. With the profile on
// (PROFILE run first), each interval over 20 ms also notes where its time went.
export const HEARTBEAT_MS = 5;
export const HEARTBEAT = `
  const r = { maxGap: 0, gaps: [], intervals: 0, beating: true, long: [] };
  window.__beat = r;
  const prof = window.__prof;
  let was = prof ? { ...prof.t } : null;
  let last = performance.now();
  const beat = () => { const now = performance.now(); const gap = now - last; r.maxGap = Math.max(r.maxGap, gap);
    r.intervals += 1; if (gap > 20) r.gaps.push(Math.round(gap));
    if (prof) { const t = prof.t; if (gap > 20) { const d = { gap }; for (const k in t) d[k] = t[k] - was[k]; r.long.push(d); } was = { ...t }; }
    last = now; if (r.beating) setTimeout(beat, ${HEARTBEAT_MS}); };
  setTimeout(beat, ${HEARTBEAT_MS});
`;
export const STOP_HEARTBEAT = 'window.__beat.beating = false; return window.__beat';

// Where the page's time goes, by performance.now() marks around what the page runs: timer callbacks
// (the typewriter, with the render React does at the end of the same task), animation-frame callbacks,
// the host's messages (the stream's pieces), the layout the page's own code forces by reading sizes,
// and the web view's own frame (style, layout and paint: from the end of the frame's callbacks to the
// first task after it). Whatever is left of a stretch is the engine's work outside these (collection of
// garbage, the host's scripts).
export const PROFILE = `
  if (!window.__prof) {
    const t = { timers: 0, frames: 0, host: 0, reads: 0, engine: 0, ticks: 0 };
    window.__prof = { t };
    // The engine's frame ends where the next task of the page begins.
    let frameEnd = 0;
    const taskStarts = () => { const now = performance.now(); if (frameEnd) { t.engine += now - frameEnd; frameEnd = 0; } return now; };
    const timed = (key, fn) => function (...args) {
      const s = taskStarts();
      t.ticks += 1;
      try { return fn.apply(this, args); } finally { queueMicrotask(() => { t[key] += performance.now() - s; }); }
    };
    const st = window.setTimeout, si = window.setInterval, raf = window.requestAnimationFrame;
    window.setTimeout = (fn, ...rest) => st(typeof fn === 'function' ? timed('timers', fn) : fn, ...rest);
    window.setInterval = (fn, ...rest) => si(typeof fn === 'function' ? timed('timers', fn) : fn, ...rest);
    const channel = new MessageChannel();
    // After each callback of a frame: the last one's end is where the engine's own work begins.
    let posted = false;
    channel.port1.onmessage = () => { posted = false; taskStarts(); };
    const frameDone = () => { frameEnd = performance.now(); if (!posted) { posted = true; channel.port2.postMessage(0); } };
    window.requestAnimationFrame = (fn) => raf((ts) => {
      const s = performance.now();
      try { fn(ts); } finally { t.frames += performance.now() - s; queueMicrotask(frameDone); }
    });
    // Frames are watched also when the page asks for none.
    const tick = () => raf(() => { queueMicrotask(frameDone); tick(); });
    tick();
    let hostStart = 0;
    window.addEventListener('corvina:ipc-message', () => { hostStart = taskStarts(); }, true);
    document.addEventListener('corvina:ipc-message', () => { queueMicrotask(() => { t.host += performance.now() - hostStart; }); });
    const wrapGetter = (proto, name) => {
      const d = Object.getOwnPropertyDescriptor(proto, name);
      Object.defineProperty(proto, name, { ...d, get() { const s = performance.now(); try { return d.get.call(this); } finally { t.reads += performance.now() - s; } } });
    };
    for (const n of ['scrollHeight', 'clientHeight', 'clientWidth', 'scrollTop']) wrapGetter(Element.prototype, n);
    for (const n of ['offsetHeight', 'offsetTop']) wrapGetter(HTMLElement.prototype, n);
    for (const n of ['getBoundingClientRect', 'scrollIntoView']) {
      const f = Element.prototype[n];
      Element.prototype[n] = function (...a) { const s = performance.now(); try { return f.apply(this, a); } finally { t.reads += performance.now() - s; } };
    }
  }
`;
export const profiling = !!process.env.KVX_BENCH_PROFILE;

// The stretches over 20 ms, split as PROFILE splits them: summed, and the five longest one by one.
export function profileLines(beat) {
  if (!beat.long?.length) return [];
  const keys = ['timers', 'frames', 'host', 'reads', 'engine'];
  const part = (d) => `${d.gap.toFixed(0)} ms = ` + keys.map((k) => `${k} ${d[k].toFixed(0)}`).join(', ') +
    `, rest ${(d.gap - keys.reduce((a, k) => a + (k === 'reads' ? 0 : d[k]), 0)).toFixed(0)} (${d.ticks} tasks)`;
  const sum = { gap: 0, ticks: 0 };
  for (const k of keys) sum[k] = 0;
  for (const d of beat.long) for (const k in sum) sum[k] += d[k];
  return [
    `  profile, all ${beat.long.length} stretches over 20 ms: ${part(sum)} (reads are inside timers/frames)`,
    ...[...beat.long].sort((a, b) => b.gap - a.gap).slice(0, 5).map((d) => `    ${part(d)}`),
  ];
}

export function heartbeatLine(beat) {
  const over = beat.gaps.length;
  const share = beat.intervals ? (100 * over) / beat.intervals : 0;
  const worst = [...beat.gaps].sort((a, b) => b - a).slice(0, 5);
  return {
    text: `${beat.maxGap.toFixed(1)} ms; ${over} of ${beat.intervals} intervals > 20 ms (${share.toFixed(2)} %)${worst.length ? `; worst ${worst.join(', ')}` : ''}`,
    share,
  };
}

export function chatDriver(app) {
  const idle = () => app.execute(`return !!document.querySelector('[data-testid=input-bar] textarea:not([disabled])')`);
  const click = (label, scope) => until(() => app.execute(CLICK, [label, scope]), label, LONG);
  const newConversation = () => click('New conversation', '[data-testid=chat-sidebar]');
  async function type(text) {
    await until(() => app.execute(TYPE, [text]), 'the composer', LONG);
  }
  async function send(text) {
    await type(text);
    await click('Send');
    await until(async () => !(await idle()), 'the send to start', LONG);
    await until(idle, 'the send to end', LONG);
  }
  return { idle, click, newConversation, type, send };
}

// WebKit's web processes of the program started for `app` (children of the program's process).
// KVX_BENCH_PERF=1: samples WebKit's web process with perf from now until stop(), which prints where its
// time went: the main thread's by library (WebKit itself, its script engine, the kernel, text shaping,
// painting ...), and the whole process's by thread (painting and compositing run on threads of their own).
export function sampled(app, label) {
  if (!process.env.KVX_BENCH_PERF) return { stop: async () => {} };
  const pids = webProcessPids(app);
  const file = `/tmp/corvina-${label}.perf`;
  const perf = spawn('perf', ['record', '-q', '-F', '999', '-o', file, '-p', pids.join(',')], { stdio: 'ignore' });
  const top = (...args) =>
    execFileSync('perf', ['report', '-i', file, ...args, '--stdio', '-q'], {
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'ignore'],
    })
      .split('\n')
      .map((l) => l.trim().replace(/\s+/, ' '))
      .filter(Boolean)
      .slice(0, 7)
      .join('; ');
  return {
    async stop() {
      perf.kill('SIGINT');
      await new Promise((resolve) => perf.on('exit', resolve));
      console.log(`    perf, web process main thread (${file}): ${top('--tid', pids[0], '--sort', 'dso')}`);
      console.log(`    perf, web process by thread: ${top('--sort', 'comm')}`);
    },
  };
}

export function webProcessPids(app) {
  const parents = new Set(programPids(app.home).map(String));
  const found = [];
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'latin1');
      const name = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const ppid = stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1];
      if (parents.has(ppid) && name.startsWith('WebKitWebProc')) found.push(pid);
    } catch {
      // gone meanwhile
    }
  }
  return found;
}

const statusField = (pid, field) => {
  try {
    const m = new RegExp(`^${field}:\\s+(\\d+) kB`, 'm').exec(readFileSync(`/proc/${pid}/status`, 'latin1'));
    return m ? Number(m[1]) * 1024 : 0;
  } catch {
    return 0;
  }
};

// The largest resident size the web processes reach from now until `stop()`: the kernel's high-water
// mark, reset at the start, and samples every 100 ms besides.
export function watchPeakMemory(app) {
  const pids = webProcessPids(app);
  for (const pid of pids) {
    try {
      writeFileSync(`/proc/${pid}/clear_refs`, '5');
    } catch {
      // not ours to reset: the samples still count
    }
  }
  let peak = 0;
  const sample = () => {
    for (const pid of pids) peak = Math.max(peak, statusField(pid, 'VmRSS'));
  };
  sample();
  const timer = setInterval(sample, 100);
  return {
    stop() {
      clearInterval(timer);
      sample();
      for (const pid of pids) peak = Math.max(peak, statusField(pid, 'VmHWM'));
      return peak;
    },
  };
}

export const mib = (bytes) => `${(bytes / 1024 / 1024).toFixed(0)} MiB`;
