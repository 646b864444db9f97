// Network bridge figures through the real program (test build, for the seams):
//  - stream relay: 20,000 SSE events sent as fast as possible, events/s reaching the page listener;
//  - stream latency: 100 events/s, p50/p99 from the server's write to the page listener;
//  - http_request round trip through the page against the same GET by the curl tool (time_total).
// usage: scripts/test-session node bench/net/run.mjs   (CORVINA_BIN names the program)
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { createServer } from 'node:https';
import { performance } from 'node:perf_hooks';
import { startApp } from '../../e2e/lib/app.mjs';
import { makeTestPki } from '../../e2e/lib/pki.mjs';

const now = () => performance.timeOrigin + performance.now();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const pki = makeTestPki();
const server = createServer({ key: pki.key, cert: pki.cert }, async (req, res) => {
  for await (const _ of req);
  const url = new URL(req.url, 'https://x');
  if (url.pathname === '/ping') {
    res.writeHead(200, { 'content-type': 'text/plain' });
    res.end('pong');
    return;
  }
  res.writeHead(200, { 'content-type': 'text/event-stream' });
  const count = Number(url.searchParams.get('n'));
  const rate = Number(url.searchParams.get('rate') || 0);
  if (!rate) {
    // As fast as the connection takes it: batches of lines, waiting for the socket to drain.
    for (let i = 0; i < count; i += 100) {
      let batch = '';
      for (let j = i; j < Math.min(i + 100, count); ++j) batch += `data: {"i":${j},"delta":"tekst"}\n\n`;
      if (!res.write(batch)) await new Promise((r) => res.once('drain', r));
    }
  } else {
    for (let i = 0; i < count; ++i) {
      res.write(`data: ${now()}\n\n`);
      await sleep(1000 / rate);
    }
  }
  res.end('data: [DONE]\n\n');
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const { port } = server.address();

const app = await startApp({ env: { CORVINA_TEST_RESOLVE: `api.tamrik.no:443:127.0.0.1:${port}`, CORVINA_TEST_CA: pki.ca } });

// Runs one stream in the page; the page listener stamps every chunk on arrival.
const STREAM = `
  const [url, done] = arguments;
  const stamps = [];
  const payloads = [];
  let start = 0;
  const onMessage = (e) => {
    for (const item of JSON.parse(e.detail)) {
      if (item.event === 'chat-stream-chunk') {
        stamps.push(performance.timeOrigin + performance.now());
        payloads.push(item.payload);
      } else if (item.event === 'chat-stream-done') {
        document.removeEventListener('corvina:ipc-message', onMessage);
        done({ start, end: performance.timeOrigin + performance.now(), stamps, payloads });
      }
    }
  };
  document.addEventListener('corvina:ipc-message', onMessage);
  start = performance.timeOrigin + performance.now();
  document.dispatchEvent(new CustomEvent('corvina:ipc', { detail: JSON.stringify({ kind: 'invoke', id: 'bench',
    cmd: 'stream_chat_request', args: { req: { url, method: 'POST', headers: {}, body: '{}' } } }) }));
`;

const percentile = (sorted, p) => sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
const median = (values) => percentile([...values].sort((a, b) => a - b), 50);

// Throughput.
const rates = [];
for (let run = 0; run < 3; ++run) {
  const r = await app.executeAsync(STREAM, ['https://api.tamrik.no/stream?n=20000']);
  if (r.stamps.length !== 20000) throw new Error(`expected 20000 chunks, got ${r.stamps.length}`);
  rates.push(20000 / ((r.stamps.at(-1) - r.start) / 1000));
}
console.log(`stream relay: ${Math.round(median(rates))} events/s to the page listener (median of 3 runs of 20,000; runs: ${rates.map(Math.round).join(', ')})`);

// Latency at 100 events/s.
const paced = await app.executeAsync(STREAM, ['https://api.tamrik.no/stream?n=1000&rate=100']);
const latencies = paced.payloads.map((sent, i) => paced.stamps[i] - Number(sent)).sort((a, b) => a - b);
console.log(`stream latency at 100 events/s (1,000 events): p50 ${percentile(latencies, 50).toFixed(2)} ms, p99 ${percentile(latencies, 99).toFixed(2)} ms, max ${latencies.at(-1).toFixed(2)} ms`);

// http_request round trip through the page, and the same GET by the curl tool.
const ROUND_TRIPS = `
  const [n, done] = arguments;
  const times = [];
  const one = (i) => new Promise((resolve) => {
    const id = 'rt-' + i;
    const onMessage = (e) => {
      if (!JSON.parse(e.detail).some((item) => item.id === id)) return;
      document.removeEventListener('corvina:ipc-message', onMessage);
      resolve();
    };
    document.addEventListener('corvina:ipc-message', onMessage);
    document.dispatchEvent(new CustomEvent('corvina:ipc', { detail: JSON.stringify({ kind: 'invoke', id,
      cmd: 'http_request', args: { req: { url: 'https://api.tamrik.no/ping', method: 'GET', headers: {} } } }) }));
  });
  (async () => {
    for (let i = 0; i < n; ++i) {
      const t0 = performance.now();
      await one(i);
      times.push(performance.now() - t0);
    }
    done(times);
  })();
`;
const N = 200;
const page = await app.executeAsync(ROUND_TRIPS, [N]);
const curl = [];
for (let i = 0; i < N; ++i) {
  // Asynchronous: the server answering it runs in this process.
  const { stdout: out } = await promisify(execFile)('curl', ['-s', '-o', '/dev/null', '-w', '%{time_total}', '--cacert', pki.ca,
    '--connect-to', `api.tamrik.no:443:127.0.0.1:${port}`, 'https://api.tamrik.no/ping']);
  curl.push(Number(out) * 1000);
}
const pageMedian = median(page);
const curlMedian = median(curl);
console.log(`http_request round trip: page median ${pageMedian.toFixed(2)} ms, curl tool median ${curlMedian.toFixed(2)} ms, difference ${(pageMedian - curlMedian).toFixed(2)} ms (${N} each)`);

await app.close();
server.close();
pki.remove();
