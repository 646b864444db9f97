// The stream relay's line search against the size of what a server sends, through the command-line
// driver (no page): ordinary events of 8 and 64 MiB, one long data line of 1, 2 and 3.9 MiB (relayed
// whole) and of 8 and 64 MiB (ended at the 4 MiB line limit). Medians of 5 runs each.
// usage: node bench/net/stream_bounds.mjs   (CORVINA_CLI names corvina-cli, default build/test/host/corvina-cli)
import { spawn } from 'node:child_process';
import { createServer } from 'node:https';
import { performance } from 'node:perf_hooks';
import { makeTestPki } from '../../e2e/lib/pki.mjs';

const cli = process.env.CORVINA_CLI ?? new URL('../../build/test/host/corvina-cli', import.meta.url).pathname;
const MiB = 1 << 20;
const pki = makeTestPki();

const server = createServer({ key: pki.key, cert: pki.cert }, async (req, res) => {
  for await (const _ of req);
  const url = new URL(req.url, 'https://x');
  const bytes = Number(url.searchParams.get('bytes'));
  res.writeHead(200, { 'content-type': 'text/event-stream' });
  const write = (text) => (res.write(text) ? undefined : new Promise((r) => res.once('drain', r)));
  if (url.pathname === '/events') {
    const event = 'data: {"choices":[{"delta":{"content":"Et ord eller to."}}]}\n\n';
    const batch = event.repeat(Math.floor(64 * 1024 / event.length));
    for (let sent = 0; sent < bytes; sent += batch.length) await write(batch);
  } else {
    await write('data: ');
    const piece = 'x'.repeat(64 * 1024);
    for (let sent = 0; sent < bytes; sent += piece.length) await write(piece.slice(0, bytes - sent));
    await write('\n\n');
  }
  res.end('data: [DONE]\n\n');
});
server.on('clientError', () => {});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const { port } = server.address();

// One stream through the driver: the time until it has ended, and what it ended with.
function stream(path) {
  return new Promise((resolve, reject) => {
    const child = spawn(cli, [], {
      env: { ...process.env, CORVINA_TEST_RESOLVE: `api.tamrik.no:443:127.0.0.1:${port}`, CORVINA_TEST_CA: pki.ca },
      stdio: ['pipe', 'pipe', 'inherit'],
    });
    let chunks = 0;
    let error = null;
    // The pieces of the line being read; joined only once its end has come, so that a long line
    // costs this reader linear time too.
    let pending = [];
    const start = performance.now();
    const take = (line) => {
      if (line.startsWith('{"event":"chat-stream-chunk"')) chunks += 1;
      else if (line.startsWith('{"event":"chat-stream-error"')) error = JSON.parse(JSON.parse(line).payload).detail;
    };
    child.stdout.on('data', (data) => {
      let from = 0;
      for (let end = data.indexOf(10); end !== -1; end = data.indexOf(10, from)) {
        pending.push(data.subarray(from, end));
        take(Buffer.concat(pending).toString());
        pending = [];
        from = end + 1;
      }
      if (from < data.length) pending.push(data.subarray(from));
    });
    child.on('exit', (code) => (code === 0 ? resolve({ ms: performance.now() - start, chunks, error }) : reject(new Error(`driver ended with ${code}`))));
    const req = { url: `https://api.tamrik.no${path}`, method: 'POST', headers: {}, body: '{}' };
    child.stdin.end(JSON.stringify({ id: 1, cmd: 'stream_chat_request', args: { req } }) + '\n');
  });
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const cases = [
  ['ordinary events', '/events', 8],
  ['ordinary events', '/events', 64],
  ['one long line', '/line', 1],
  ['one long line', '/line', 2],
  ['one long line', '/line', 3.9],
  ['one long line', '/line', 8],
  ['one long line', '/line', 64],
];
for (const [label, path, mib] of cases) {
  const runs = [];
  let last;
  for (let i = 0; i < 5; ++i) {
    last = await stream(`${path}?bytes=${Math.round(mib * MiB)}`);
    runs.push(last.ms);
  }
  const ended = last.error ? `ended: ${last.error}` : `${last.chunks} events relayed`;
  console.log(`${label.padEnd(16)} ${mib.toFixed(2).padStart(6)} MiB: median ${median(runs).toFixed(0).padStart(6)} ms  (${ended})`);
}
server.close();
pki.remove();
