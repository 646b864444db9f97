import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { startApp } from './lib/app.mjs';
import { startStandIn } from './lib/standin.mjs';

// What the shared request function does when the host's call fails: the same request once more
// through the web view's own fetch.
const HOST_THEN_PAGE = `
  const [url, done] = arguments;
  const id = 'fallback-' + Math.random().toString(36).slice(2);
  const onMessage = async (e) => {
    const reply = JSON.parse(e.detail).find((item) => item.id === id);
    if (!reply) return;
    document.removeEventListener('corvina:ipc-message', onMessage);
    if (!('err' in reply)) return done({ route: 'host', status: reply.ok.status });
    try {
      const response = await fetch(url, { headers: { Accept: 'application/json' } });
      done({ route: 'page', hostError: reply.err, status: response.status, etag: response.headers.get('etag'), body: await response.json() });
    } catch (error) {
      done({ route: 'page', hostError: reply.err, error: String(error) });
    }
  };
  document.addEventListener('corvina:ipc-message', onMessage);
  const req = { url, method: 'GET', headers: { Accept: 'application/json' }, body: null };
  document.dispatchEvent(new CustomEvent('corvina:ipc', { detail: JSON.stringify({ kind: 'invoke', id, cmd: 'http_request', args: { req } }) }));
`;

describe("the web view's own requests in a test-seam build", () => {
  let standIn;
  let app;

  before(async () => {
    standIn = await startStandIn();
    app = await startApp({ env: standIn.env });
  });
  after(async () => {
    await app?.close();
    await standIn?.close();
  });

  it('reach the stand-in when the host call fails', async () => {
    const path = '/api/green-ai/formulas';
    // Every host attempt is refused: a GET whose kept connection drops is tried once more on a new one.
    await standIn.script({ match: { path, origin: null }, preset: 'refuse', times: null });
    const since = (await standIn.log()).at(-1)?.seq ?? 0;
    const outcome = await app.executeAsync(HOST_THEN_PAGE, [`https://tamrik.no${path}`]);
    assert.equal(outcome.route, 'page', JSON.stringify(outcome));
    assert.equal(outcome.status, 200, JSON.stringify(outcome));
    assert.ok(outcome.etag);
    assert.equal(outcome.body.formulas['tokens-per-kwh'], 1000000);

    const requests = (await standIn.log(since)).filter((e) => e.path === path);
    const [page, ...host] = requests.reverse();
    assert.ok(host.length >= 1 && host.length <= 2, JSON.stringify(requests));
    assert.ok(host.every((entry) => entry.status === 'refused'), JSON.stringify(requests));
    assert.equal(page.headers.origin, 'corvina://localhost');
    assert.match(page.headers['user-agent'], /AppleWebKit/);
  });

  it('reach the API host with the page origin as well', async () => {
    const outcome = await app.executeAsync(
      `const done = arguments[0];
       fetch('https://api.tamrik.no/health').then((r) => done({ status: r.status }), (e) => done({ error: String(e) }));`,
    );
    assert.equal(outcome.status, 200);
    const log = await standIn.log();
    assert.ok(log.some((e) => e.host === 'api.tamrik.no' && e.path === '/health' && e.headers.origin === 'corvina://localhost'));
  });
});
