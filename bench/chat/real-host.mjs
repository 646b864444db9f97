// The host's half of the chat figures, in the real program: a local server answering for the proxy host
// writes server-sent-event pieces that carry the time they were written; the page notes when each
// `chat-stream-chunk` event reaches it, and runs a 5 ms heartbeat while a long answer streams.
//   piece written → chunk event in the page (200 pieces, 40 ms apart)
//   largest heartbeat gap while 20,000 tokens stream at 200 tokens/s (KVX_BENCH_TOKENS, KVX_BENCH_RATE)
// These figures are the host's share alone (no chat screen); real-program.mjs measures the whole road in
// the program's chat screen.
// usage: scripts/test-session node bench/chat/real-host.mjs   (run.sh runs it when the program is built)
import { createServer } from 'node:https';
import { loadavg, cpus } from 'node:os';
import { PAGE_BRIDGE, startApp, until } from '../../e2e/lib/app.mjs';
import { makeTestPki } from '../../e2e/lib/pki.mjs';

const TOKENS = Number(process.env.KVX_BENCH_TOKENS ?? 20_000);
const RATE = Number(process.env.KVX_BENCH_RATE ?? 200);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const piece = (text) => `data: ${JSON.stringify({ t: Date.now(), choices: [{ delta: { content: text } }] })}\n\n`;

const pki = makeTestPki();
const server = createServer({ key: pki.key, cert: pki.cert }, async (req, res) => {
  for await (const _ of req);
  res.writeHead(200, {
    'content-type': 'text/event-stream',
    'x-corvina-tokens-saved': '10',
  });
  if (req.url === '/latency/v1/chat/completions') {
    for (let i = 0; i < 200; i++) {
      res.write(piece('ab '));
      await sleep(40);
    }
  } else {
    const perTick = RATE / 20;
    for (let sent = 0; sent < TOKENS;) {
      let chunk = '';
      for (let i = 0; i < perTick && sent < TOKENS; i++, sent++) chunk += piece('word ');
      res.write(chunk);
      await sleep(50);
    }
  }
  res.end('data: [DONE]\n\n');
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const { port } = server.address();
const app = await startApp({
  env: {
    CORVINA_TEST_RESOLVE: `api.tamrik.no:443:127.0.0.1:${port}`,
    CORVINA_TEST_CA: pki.ca,
  },
});

// Starts a stream in the page and polls for its figures (a driver script may run only 30 s).
async function stream(path) {
  await app.execute(
    `${PAGE_BRIDGE}
    const result = { done: false, latencies: [], maxGap: 0, chunks: 0 };
    window.__chatBench = result;
    let last = performance.now(), beating = true;
    const beat = () => { const now = performance.now(); result.maxGap = Math.max(result.maxGap, now - last); last = now; if (beating) setTimeout(beat, 5); };
    setTimeout(beat, 5);
    const onMessage = (e) => {
      for (const item of JSON.parse(e.detail)) {
        if (item.event !== 'chat-stream-chunk') continue;
        result.chunks++;
        result.latencies.push(Date.now() - JSON.parse(item.payload).t);
      }
    };
    document.addEventListener('corvina:ipc-message', onMessage);
    invoke('stream_chat_request', { req: { url: 'https://api.tamrik.no${path}', method: 'POST',
        headers: { 'Content-Type': 'application/json' }, body: '{}' } })
      .then(() => new Promise((r) => setTimeout(r, 300)))
      .then(() => { beating = false; document.removeEventListener('corvina:ipc-message', onMessage); result.done = true; },
            (error) => { result.error = String(error); result.done = true; });`,
  );
  return until(
    () => app.execute('return window.__chatBench.done ? window.__chatBench : null'),
    `the stream ${path}`,
    600_000,
  );
}

const stats = (samples) => {
  const s = [...samples].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { median: at(0.5), p99: at(0.99), max: s[s.length - 1] };
};

try {
  console.log(
    `\nThrough the real program (host stream relay to the page); load average ${loadavg()[0].toFixed(1)} on ${cpus().length} cores:`,
  );
  const latency = await stream('/latency/v1/chat/completions');
  if (latency.error) throw new Error(latency.error);
  const l = stats(latency.latencies);
  console.log(
    `${'piece written → chunk event in the page (200 pieces)'.padEnd(62)} median ${l.median} ms, p99 ${l.p99} ms, max ${l.max} ms`,
  );
  await app.execute(`const r = { done: false, maxGap: 0 }; window.__idle = r; let last = performance.now();
    const beat = () => { const now = performance.now(); r.maxGap = Math.max(r.maxGap, now - last); last = now;
      if (!r.done) setTimeout(beat, 5); };
    setTimeout(beat, 5); setTimeout(() => (r.done = true), 10000);`);
  const idle = await until(
    () => app.execute('return window.__idle.done ? window.__idle : null'),
    'the idle heartbeat',
    30_000,
  );
  console.log(
    `${'  for comparison: largest heartbeat gap of the idle page, 10 s'.padEnd(62)} ${idle.maxGap.toFixed(1)} ms`,
  );
  const long = await stream('/v1/chat/completions');
  if (long.error) throw new Error(long.error);
  console.log(
    `${`largest page heartbeat gap, ${TOKENS} tokens at ${RATE}/s`.padEnd(62)} ${long.maxGap.toFixed(1)} ms (${long.chunks} pieces)   target < 50 ms`,
  );
} finally {
  await app.close();
  server.close();
  pki.remove();
}
