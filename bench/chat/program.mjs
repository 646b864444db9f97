// What the benchmarks of the real program's chat screen share: scripted answers for the stand-in, the
// page scripts that press the composer's buttons, the heartbeat that times the page's thread, and the
// memory of WebKit's web process.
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

// The page's thread, timed by a timer asked for every HEARTBEAT_MS: the longest stretch between two
// beats, and how many intervals there were and how many of them went over 20 ms.
export const HEARTBEAT_MS = 5;
export const HEARTBEAT = `
  const r = { maxGap: 0, gaps: [], intervals: 0, beating: true };
  window.__beat = r;
  let last = performance.now();
  const beat = () => { const now = performance.now(); const gap = now - last; r.maxGap = Math.max(r.maxGap, gap);
    r.intervals += 1; if (gap > 20) r.gaps.push(Math.round(gap)); last = now; if (r.beating) setTimeout(beat, ${HEARTBEAT_MS}); };
  setTimeout(beat, ${HEARTBEAT_MS});
`;
export const STOP_HEARTBEAT = 'window.__beat.beating = false; return window.__beat';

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
