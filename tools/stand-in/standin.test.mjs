import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { request } from 'node:https';
import { after, before, beforeEach, describe, it } from 'node:test';
import { makeTestPki } from '../../e2e/lib/pki.mjs';
import { randomPieces } from './proxy.mjs';
import { ALL_HOSTS, startStandIn } from './server.mjs';
import { rng } from './util.mjs';

let pki;
let server;

// One request to the stand-in under `host`; the answer's pieces are kept as they arrived.
function call(host, path, { method = 'GET', headers = {}, json, form, timeoutMs = 5000 } = {}) {
  const body = json !== undefined ? JSON.stringify(json) : form !== undefined ? new URLSearchParams(form).toString() : undefined;
  const type = json !== undefined ? 'application/json' : form !== undefined ? 'application/x-www-form-urlencoded' : undefined;
  return new Promise((resolve, reject) => {
    const req = request(
      {
        host: '127.0.0.1',
        port: server.port,
        servername: host,
        ca: pki.caPem,
        method,
        path,
        headers: { host, ...(type ? { 'content-type': type } : {}), ...headers },
      },
      (res) => {
        const pieces = [];
        res.on('data', (d) => pieces.push(d));
        res.on('error', reject);
        res.on('end', () => {
          const text = Buffer.concat(pieces).toString('utf8');
          let parsed;
          try {
            parsed = JSON.parse(text);
          } catch {
            parsed = undefined;
          }
          resolve({ status: res.statusCode, headers: res.headers, text, json: parsed, pieces, complete: res.complete });
        });
        res.on('aborted', () => resolve({ status: res.statusCode, headers: res.headers, text: Buffer.concat(pieces).toString('utf8'), pieces, complete: false }));
      },
    );
    req.setTimeout(timeoutMs, () => req.destroy(new Error('timed out')));
    req.on('error', reject);
    req.end(body);
  });
}

const control = (method, path, json) => call('tamrik.no', `/__standin${path}`, { method, json });
const s256 = (v) => createHash('sha256').update(v).digest('base64url');
const REDIRECT = 'http://127.0.0.1:19847/callback';

async function authorize({ verifier = randomBytes(32).toString('base64url'), nonce = 'n-1', ...extra } = {}) {
  const query = new URLSearchParams({
    client_id: 'kvx-desktop',
    redirect_uri: REDIRECT,
    response_type: 'code',
    scope: 'openid profile email roles customer_info offline_access',
    state: 's-1',
    nonce,
    code_challenge: s256(verifier),
    code_challenge_method: 'S256',
    ...extra,
  });
  const answer = await call('tamrik.no', `/connect/authorize?${query}`);
  const location = answer.headers.location ? new URL(answer.headers.location) : null;
  return { answer, location, code: location?.searchParams.get('code'), verifier };
}

const exchange = (code, verifier) =>
  call('tamrik.no', '/connect/token', {
    method: 'POST',
    form: { grant_type: 'authorization_code', code, redirect_uri: REDIRECT, client_id: 'kvx-desktop', code_verifier: verifier },
  });
const renew = (refreshToken) =>
  call('tamrik.no', '/connect/token', {
    method: 'POST',
    form: { grant_type: 'refresh_token', refresh_token: refreshToken, client_id: 'kvx-desktop' },
  });
const claimsOf = (jwt) => JSON.parse(Buffer.from(jwt.split('.')[1], 'base64url').toString('utf8'));

async function signIn() {
  const { code, verifier } = await authorize();
  return (await exchange(code, verifier)).json;
}

before(async () => {
  pki = makeTestPki({ hosts: ALL_HOSTS });
  server = await startStandIn({ key: pki.key, cert: pki.cert });
});
after(async () => {
  await server.close();
  pki.remove();
});
beforeEach(() => control('POST', '/reset'));

describe('authorisation with PKCE', () => {
  it('redirects to the exact loopback address with code, state and issuer', async () => {
    const { answer, location, code } = await authorize();
    assert.equal(answer.status, 302);
    assert.equal(`${location.origin}${location.pathname}`, REDIRECT);
    assert.ok(code);
    assert.equal(location.searchParams.get('state'), 's-1');
    assert.equal(location.searchParams.get('iss'), 'https://tamrik.no');
  });

  it('refuses unknown clients and redirects without sending anything back to them', async () => {
    for (const extra of [{ client_id: 'other' }, { redirect_uri: 'http://127.0.0.1:19848/callback' }]) {
      const { answer } = await authorize(extra);
      assert.equal(answer.status, 400, JSON.stringify(extra));
      assert.equal(answer.headers.location, undefined);
    }
  });

  it('sends malformed requests back as errors on the redirect', async () => {
    for (const extra of [{ code_challenge_method: 'plain' }, { code_challenge: 'short' }, { response_type: 'token' }]) {
      const { location } = await authorize(extra);
      assert.ok(location.searchParams.get('error'), JSON.stringify(extra));
      assert.equal(location.searchParams.get('code'), null);
    }
  });

  it('exchanges a code once, only with its verifier, and puts the nonce in the identity token', async () => {
    const good = await authorize({ nonce: 'nonce-abc' });
    const other = await authorize();
    const wrong = await exchange(other.code, good.verifier);
    assert.equal(wrong.status, 400);
    assert.equal(wrong.json.error, 'invalid_grant');

    const first = await exchange(good.code, good.verifier);
    assert.equal(first.status, 200);
    assert.equal(typeof first.json.expires_in, 'number');
    const claims = claimsOf(first.json.id_token);
    assert.equal(claims.nonce, 'nonce-abc');
    assert.equal(claims.name, 'Bjørn Tester');
    for (const key of ['sub', 'email', 'preferred_username', 'roles']) assert.ok(key in claims, key);

    const again = await exchange(good.code, good.verifier);
    assert.equal(again.status, 400);
    assert.equal(again.json.error, 'invalid_grant');
    // Replaying the code withdraws what it bought.
    const me = await call('tamrik.no', '/api/me', { headers: { authorization: `Bearer ${first.json.access_token}` } });
    assert.equal(me.status, 401);
  });

  it('shapes the identity token as the tests ask', async () => {
    const cases = [
      ['no-sub', (c) => assert.equal('sub' in c, false)],
      ['no-email', (c) => assert.equal('email' in c, false)],
      ['roles-text', (c) => assert.equal(c.roles, 'Admin')],
    ];
    for (const [variant, check] of cases) {
      await control('POST', '/identity', { idTokenVariant: variant, roles: ['Admin'] });
      check(claimsOf((await signIn()).id_token));
    }
  });
});

describe('refresh tokens', () => {
  it('rotate, and a reused one ends the whole chain', async () => {
    const tokens = await signIn();
    const next = await renew(tokens.refresh_token);
    assert.equal(next.status, 200);
    assert.notEqual(next.json.refresh_token, tokens.refresh_token);

    const reused = await renew(tokens.refresh_token);
    assert.equal(reused.status, 400);
    assert.equal(reused.json.error, 'invalid_grant');
    assert.equal((await renew(next.json.refresh_token)).status, 400);
    const me = await call('tamrik.no', '/api/me', { headers: { authorization: `Bearer ${next.json.access_token}` } });
    assert.equal(me.status, 401);
  });

  it('honours the token lifetime set by the test', async () => {
    await control('POST', '/token-lifetime', { seconds: 0 });
    const tokens = await signIn();
    assert.equal(tokens.expires_in, 0);
    const me = await call('tamrik.no', '/api/me', { headers: { authorization: `Bearer ${tokens.access_token}` } });
    assert.equal(me.status, 401);
    assert.equal((await renew(tokens.refresh_token)).status, 200);
  });
});

describe('hand-off codes', () => {
  it('are single-use', async () => {
    const { json } = await control('POST', '/handoff');
    const first = await call('tamrik.no', '/api/desktop/token-exchange', { method: 'POST', json: { code: json.code } });
    assert.equal(first.status, 200);
    assert.ok(first.json.access_token);
    const again = await call('tamrik.no', '/api/desktop/token-exchange', { method: 'POST', json: { code: json.code } });
    assert.equal(again.status, 400);
  });
});

describe('the proxy', () => {
  let tokens;
  let key;
  beforeEach(async () => {
    tokens = await signIn();
    key = (await call('tamrik.no', '/api/account/corvina-key?app=kvx', { headers: { authorization: `Bearer ${tokens.access_token}` } })).json.corvinaKey;
  });
  const chat = (messages, { stream = false, headers = {} } = {}) =>
    call('api.tamrik.no', '/v1/chat/completions', {
      method: 'POST',
      headers: { 'x-corvina-key': key, authorization: `Bearer ${tokens.access_token}`, 'x-client-id': 'kvx', ...headers },
      json: { model: 'corvina-standin-1', messages, stream },
    });
  const sseText = (raw) =>
    raw
      .split('\n\n')
      .filter((e) => e.startsWith('data: ') && e !== 'data: [DONE]')
      .map((e) => JSON.parse(e.slice(6)).choices[0].delta.content ?? '')
      .join('');

  it('streams pieces that reassemble to the text of the answer that is not streamed', async () => {
    const messages = [{ role: 'user', content: 'Fortell om blåbær 🫐 og multer' }];
    const whole = await chat(messages, { headers: { 'x-corvina-session': 'a' } });
    const streamed = await chat(messages, { stream: true, headers: { 'x-corvina-session': 'b' } });
    assert.equal(streamed.headers['content-type'].split(';')[0], 'text/event-stream');
    assert.ok(streamed.pieces.length > 3);
    assert.equal(sseText(streamed.text), whole.json.choices[0].message.content);
    assert.ok(streamed.headers['x-corvina-request-id']);
  });

  it('cuts the stream inside characters as well as between them', () => {
    const bytes = Buffer.from('data: {"x":"blåbær 🫐"}\n\n'.repeat(5));
    const pieces = randomPieces(bytes, rng(7));
    assert.deepEqual(Buffer.concat(pieces), bytes);
    const invalid = (p) => {
      try {
        new TextDecoder('utf-8', { fatal: true }).decode(p);
        return false;
      } catch {
        return true;
      }
    };
    assert.ok(pieces.some(invalid));
  });

  it('accepts the key alone as the bearer and refuses a wrong key with the marker', async () => {
    const legacy = await call('api.tamrik.no', '/v1/chat/completions', {
      method: 'POST',
      headers: { authorization: `Bearer ${key}` },
      json: { messages: [{ role: 'user', content: 'hei' }] },
    });
    assert.equal(legacy.status, 200);
    const wrong = await chat([{ role: 'user', content: 'hei' }], { headers: { 'x-corvina-key': 'ck_wrong' } });
    assert.equal(wrong.status, 401);
    assert.match(wrong.text, /invalid_corvina_key/);
    const expired = await chat([{ role: 'user', content: 'hei' }], { headers: { authorization: 'Bearer at_old' } });
    assert.equal(expired.status, 401);
    assert.doesNotMatch(expired.text, /invalid_corvina_key/);
  });

  it('remembers per session label and reports a bypass', async () => {
    await chat([{ role: 'user', content: 'Min favorittfarge er turkis' }], { headers: { 'x-corvina-session': 's1' } });
    const same = await chat([{ role: 'user', content: 'Hva er favorittfarge min?' }], { headers: { 'x-corvina-session': 's1' } });
    const other = await chat([{ role: 'user', content: 'Hva er favorittfarge min?' }], { headers: { 'x-corvina-session': 's2' } });
    assert.match(same.json.choices[0].message.content, /turkis/);
    assert.equal(same.headers['x-corvina-recall-count'], '1');
    assert.doesNotMatch(other.json.choices[0].message.content, /turkis/);
    const bypassed = await chat([{ role: 'user', content: 'hei' }], { headers: { 'x-corvina-bypass': 'true' } });
    assert.equal(bypassed.headers['x-corvina-bypassed'], 'true');
  });

  it('logs the caller headers with secrets as their length only', async () => {
    await chat([{ role: 'user', content: 'hei' }]);
    const { json } = await control('GET', '/log');
    const entry = json.entries.find((e) => e.path === '/v1/chat/completions');
    assert.equal(entry.headers['x-corvina-key'], `<${key.length} chars>`);
    assert.equal(entry.headers.authorization, `Bearer <${tokens.access_token.length} chars>`);
    assert.equal(entry.headers['x-client-id'], 'kvx');
    const tokenEntry = json.entries.find((e) => e.path === '/connect/token');
    assert.match(tokenEntry.body.code_verifier, /^<\d+ chars>$/);
    assert.ok(!JSON.stringify(json).includes(tokens.access_token));
  });
});

describe('the providers', () => {
  it('answer OpenAI-style on every host and Anthropic messages with its headers', async () => {
    for (const host of ['api.openai.com', 'api.mistral.ai', 'api.anthropic.com', 'generativelanguage.googleapis.com']) {
      const answer = await call(host, '/v1/chat/completions', {
        method: 'POST',
        headers: { authorization: 'Bearer sk-test' },
        json: { model: 'm', messages: [{ role: 'user', content: 'hei' }] },
      });
      assert.equal(answer.status, 200, host);
      assert.match(answer.json.choices[0].message.content, /hei/);
    }
    const messages = { model: 'claude', max_tokens: 10, messages: [{ role: 'user', content: 'hei' }] };
    const noVersion = await call('api.anthropic.com', '/v1/messages', { method: 'POST', headers: { 'x-api-key': 'k' }, json: messages });
    assert.equal(noVersion.status, 400);
    const ok = await call('api.anthropic.com', '/v1/messages', {
      method: 'POST',
      headers: { 'x-api-key': 'k', 'anthropic-version': '2023-06-01' },
      json: messages,
    });
    assert.match(ok.json.content[0].text, /hei/);
  });
});

describe('scripted faults', () => {
  const path = '/api/health';
  const health = (opts) => call('tamrik.no', path, opts);

  it('answers the ready-made faults', async () => {
    const cases = [
      ['payment-required', (a) => assert.equal(a.status, 402)],
      ['rate-limited', (a) => { assert.equal(a.status, 429); assert.equal(a.headers['retry-after'], '7'); }],
      ['invalid-key', (a) => { assert.equal(a.status, 401); assert.match(a.text, /invalid_corvina_key/); }],
      ['unauthorized', (a) => { assert.equal(a.status, 401); assert.doesNotMatch(a.text, /invalid_corvina_key/); }],
      ['server-error-html', (a) => { assert.equal(a.status, 500); assert.match(a.headers['content-type'], /text\/html/); }],
    ];
    for (const [preset, check] of cases) {
      await control('POST', '/script', { match: { path }, preset });
      check(await health());
      assert.equal((await health()).status, 200, `${preset} answers once`);
    }
  });

  it('refuses, stays silent, cuts a stream and delays', async () => {
    await control('POST', '/script', { match: { path }, preset: 'refuse' });
    await assert.rejects(health());
    await control('POST', '/script', { match: { path }, preset: 'silence' });
    await assert.rejects(health({ timeoutMs: 300 }), /timed out/);

    const tokens = await signIn();
    const key = (await call('tamrik.no', '/api/account/corvina-key', { headers: { authorization: `Bearer ${tokens.access_token}` } })).json.corvinaKey;
    await control('POST', '/script', { match: { host: 'api.tamrik.no', path: '/v1/chat/completions' }, cutAfterBytes: 100 });
    const cut = await call('api.tamrik.no', '/v1/chat/completions', {
      method: 'POST',
      headers: { authorization: `Bearer ${key}` },
      json: { stream: true, messages: [{ role: 'user', content: 'en lang nok melding til at strømmen blir kuttet' }] },
    }).catch((error) => ({ error }));
    assert.ok(cut.error || (!cut.complete && Buffer.concat(cut.pieces).length === 100));

    await control('POST', '/script', { match: { path }, delayMs: 250 });
    const started = Date.now();
    await health();
    assert.ok(Date.now() - started >= 240);
  });

  it('streams slowly when asked', async () => {
    const key = (await call('tamrik.no', '/api/account/corvina-key', { headers: { authorization: `Bearer ${(await signIn()).access_token}` } })).json.corvinaKey;
    await control('POST', '/script', { match: { path: '/v1/chat/completions' }, slowStreamMs: 30 });
    const started = Date.now();
    const answer = await call('api.tamrik.no', '/v1/chat/completions', {
      method: 'POST',
      headers: { authorization: `Bearer ${key}` },
      json: { stream: true, messages: [{ role: 'user', content: 'hei' }] },
    });
    assert.ok(Date.now() - started >= answer.pieces.length * 25);
  });

  it('fails only the Nth request, and holds one until released', async () => {
    await control('POST', '/script', { match: { path }, nth: 3, status: 503, body: 'busy' });
    const statuses = [];
    for (let i = 0; i < 4; i++) statuses.push((await health()).status);
    assert.deepEqual(statuses, [200, 200, 503, 200]);

    const { json } = await control('POST', '/script', { match: { path }, hold: true });
    let settled = false;
    const pending = health().then((a) => ((settled = true), a));
    await new Promise((r) => setTimeout(r, 150));
    assert.equal(settled, false);
    assert.deepEqual((await control('GET', '/held')).json.held, { [json.id]: 1 });
    await control('POST', '/release', { id: json.id });
    assert.equal((await pending).status, 200);
  });
});
