import assert from 'node:assert/strict';
import { createServer } from 'node:https';
import { after, before, describe, it } from 'node:test';
import { startApp } from './lib/app.mjs';
import { makeTestPki } from './lib/pki.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

describe('a streamed chat answer in the real program', () => {
  let app;
  let server;
  let pki;
  const received = [];

  before(async () => {
    pki = makeTestPki();
    server = createServer({ key: pki.key, cert: pki.cert }, async (req, res) => {
      let body = '';
      for await (const part of req) body += part;
      received.push({ method: req.method, url: req.url, auth: req.headers.authorization, body });
      if (req.url === '/v1/denied') {
        res.writeHead(402, { 'content-type': 'application/json' });
        res.end('{"error":"no credits"}');
        return;
      }
      res.writeHead(200, { 'content-type': 'text/event-stream', 'x-corvina-balance': '41.5' });
      res.write('data: {"delta":"Hei"}\n\n');
      await sleep(20);
      // "på" with its å split between two network pieces.
      const line = Buffer.from('data: {"delta":" på deg"}\r\n\r\n');
      const split = line.indexOf(0xc3) + 1;
      res.write(line.subarray(0, split));
      await sleep(20);
      res.write(line.subarray(split));
      res.write(': keep-alive\n\ndata: [DONE]\n\ndata: never\n\n');
      res.end();
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    const { port } = server.address();
    app = await startApp({
      env: { CORVINA_TEST_RESOLVE: `api.tamrik.no:443:127.0.0.1:${port}`, CORVINA_TEST_CA: pki.ca },
    });
    await app.recordEvents();
  });
  after(async () => {
    await app?.close();
    server?.close();
    pki?.remove();
  });

  const streamEvents = async () =>
    (await app.events()).filter((e) => e.event.startsWith('chat-stream-'));

  it('reaches the page listener as headers, chunks and done', async () => {
    const req = {
      url: 'https://api.tamrik.no/v1/chat/completions',
      method: 'GET',
      headers: { Authorization: 'Bearer e2e', 'Content-Type': 'application/json' },
      body: '{"stream":true}',
    };
    assert.deepEqual(await app.call('stream_chat_request', { req }), { ok: null });
    const events = await streamEvents();
    assert.deepEqual(events.map((e) => e.event),
      ['chat-stream-headers', 'chat-stream-chunk', 'chat-stream-chunk', 'chat-stream-done']);
    assert.equal(events[0].payload['content-type'], 'text/event-stream');
    assert.equal(events[0].payload['x-corvina-balance'], '41.5');
    assert.deepEqual(events.slice(1, 3).map((e) => e.payload), ['{"delta":"Hei"}', '{"delta":" på deg"}']);
    assert.equal(events[3].payload, '');
    assert.deepEqual(received.at(-1),
      { method: 'POST', url: '/v1/chat/completions', auth: 'Bearer e2e', body: '{"stream":true}' });
  });

  it('reports a refused answer as an error event, and a refused host as a failure with no event', async () => {
    const before = (await streamEvents()).length;
    const req = { url: 'https://api.tamrik.no/v1/denied', method: 'POST', headers: {}, body: null };
    assert.deepEqual(await app.call('stream_chat_request', { req }), { ok: null });
    const events = (await streamEvents()).slice(before);
    assert.deepEqual(events.map((e) => e.event), ['chat-stream-error', 'chat-stream-done']);
    assert.deepEqual(JSON.parse(events[0].payload), { body: '{"error":"no credits"}', status: 402 });

    const url = 'http://api.tamrik.no/v1/chat/completions';
    assert.deepEqual(await app.call('stream_chat_request', { req: { url, method: 'POST', headers: {} } }),
      { err: `Refusing stream request to unapproved host: ${url}` });
    assert.equal((await streamEvents()).length, before + 2);
  });

  it('answers http_request through the page', async () => {
    // WebDriver does not keep the key order of objects it hands back, so the page sends the text.
    const text = await app.executeAsync(`
      const [req, done] = arguments;
      const id = 'e2e-order';
      const onMessage = (e) => {
        const reply = JSON.parse(e.detail).find((item) => item.id === id);
        if (reply) done(JSON.stringify(reply.ok ?? reply.err));
      };
      document.addEventListener('corvina:ipc-message', onMessage);
      document.dispatchEvent(new CustomEvent('corvina:ipc',
        { detail: JSON.stringify({ kind: 'invoke', id, cmd: 'http_request', args: { req } }) }));
    `, [{ url: 'https://api.tamrik.no/v1/denied', method: 'get', headers: {} }]);
    const reply = JSON.parse(text);
    assert.deepEqual(Object.keys(reply), ['status', 'body', 'headers']);
    assert.equal(reply.status, 402);
    assert.equal(reply.body, '{"error":"no credits"}');
  });
});
