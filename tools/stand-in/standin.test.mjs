import assert from 'node:assert/strict';
import { createHash, createPublicKey, randomBytes, verify } from 'node:crypto';
import { request as httpRequest } from 'node:http';
import { request } from 'node:https';
import { connect as tlsConnect } from 'node:tls';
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

  it('writes a scripted body in the pieces asked for, on a fixed schedule', async () => {
    const body = 'data: {"t":"på"}\n\n';
    const inside = Buffer.from(body).indexOf(0xc3) + 1;
    await control('POST', '/script', { match: { path }, status: 200, headers: { 'content-type': 'text/event-stream' }, body, splitAt: [inside, 5, 999], slowStreamMs: 40 });
    const answer = await call('api.tamrik.no', path);
    assert.equal(answer.headers['content-type'], 'text/event-stream');
    assert.equal(answer.text, body);
    // Pieces written 40 ms apart arrive apart; the one ending inside "å" ends with its first byte.
    assert.equal(answer.pieces.length, 3);
    assert.equal(answer.pieces[1].at(-1), 0xc3);
    const entry = (await control('GET', '/log')).json.entries.at(-1);
    assert.equal(entry.writtenAt.length, 3);
    assert.ok(entry.writtenAt[2] - entry.writtenAt[0] >= 75);
  });

  it('cuts a scripted body written in pieces, after the bytes asked for, raw bytes included', async () => {
    // A stream whose "å" is broken in half: the first byte arrives, the connection drops.
    const bytes = Buffer.from('data: {"t":"på"}\n\n');
    const inside = bytes.indexOf(0xc3) + 1;
    const cases = [
      { name: 'cut in a later piece', splitAt: [5, 12], cutAfterBytes: inside, length: inside, written: 3 },
      { name: 'cut on a piece boundary', splitAt: [5, 12], cutAfterBytes: 12, length: 12, written: 2 },
      { name: 'cut in the first piece', splitAt: [10], cutAfterBytes: 3, length: 3, written: 1 },
      { name: 'cut beyond the end', splitAt: [10], cutAfterBytes: 999, length: bytes.length, written: 2, complete: true },
    ];
    for (const c of cases) {
      await control('POST', '/script', { match: { path }, status: 200, headers: { 'content-type': 'text/event-stream' }, bodyBase64: bytes.toString('base64'), splitAt: c.splitAt, cutAfterBytes: c.cutAfterBytes, slowStreamMs: 30 });
      const answer = await call('api.tamrik.no', path);
      assert.equal(answer.headers['content-type'], 'text/event-stream', c.name);
      assert.equal(answer.complete, c.complete ?? false, c.name);
      assert.ok(Buffer.concat(answer.pieces).equals(bytes.subarray(0, c.length)), c.name);
      assert.equal((await control('GET', '/log')).json.entries.at(-1).writtenAt.length, c.written, c.name);
    }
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

describe('public documents', () => {
  it('answer a matching If-None-Match with 304 and a changed document with 200', async () => {
    for (const path of ['/api/catalog/v1/bootstrap?app=kvx', '/api/green-ai/formulas', '/api/design-tokens?app=kvx', '/api/exchange-rates']) {
      const first = await call('tamrik.no', path);
      assert.equal(first.status, 200, path);
      assert.ok(first.headers.etag, path);
      const again = await call('tamrik.no', path, { headers: { 'if-none-match': first.headers.etag } });
      assert.equal(again.status, 304, path);
      assert.equal(again.text, '');
      assert.equal((await call('tamrik.no', path, { headers: { 'if-none-match': '"old"' } })).status, 200, path);
    }
    const before = await call('tamrik.no', '/api/catalog/v1/bootstrap?app=kvx');
    await control('POST', '/catalog', { models: before.json.models.slice(1) });
    const changed = await call('tamrik.no', '/api/catalog/v1/bootstrap?app=kvx', { headers: { 'if-none-match': before.headers.etag } });
    assert.equal(changed.status, 200);
    assert.equal((await call('tamrik.no', '/api/catalog/v1/version')).json.version, 2);
  });

  it('logs a token sent to a public route and answers as usual', async () => {
    const answer = await call('tamrik.no', '/api/health', { headers: { authorization: 'Bearer abc' } });
    assert.equal(answer.status, 200);
    const { json } = await control('GET', '/log');
    const entry = json.entries.find((e) => e.path === '/api/health');
    assert.equal(entry.publicWithAuthorization, true);
    assert.equal(entry.headers.authorization, 'Bearer <3 chars>');
  });

  it('offers a release whose installer matches its hash and its minisign signature', async () => {
    const { json: release } = await control('POST', '/update', { version: '9.1.0' });
    const latest = (await call('tamrik.no', '/api/kvx/latest-version')).json;
    assert.deepEqual(Object.keys(latest).sort(), ['downloadUrl', 'publishedUtc', 'releaseNotes', 'sha256', 'version']);
    assert.equal(latest.version, '9.1.0');
    const url = new URL(latest.downloadUrl);
    assert.match(url.pathname, /Corvina-KVX-Update-9\.1\.0\.exe$/);
    const installer = Buffer.concat((await call(url.host, url.pathname)).pieces);
    assert.equal(createHash('sha256').update(installer).digest('hex'), latest.sha256);
    assert.equal(release.sha256, latest.sha256);

    const signature = (await call(url.host, `${url.pathname}.minisig`)).text.split('\n');
    const publicKey = Buffer.from(Buffer.from(server.state.updateKey.publicKeyBase64, 'base64').toString().split('\n')[1], 'base64');
    const sig = Buffer.from(signature[1], 'base64');
    assert.equal(sig.subarray(0, 2).toString(), 'ED');
    assert.deepEqual(sig.subarray(2, 10), publicKey.subarray(2, 10));
    const key = createPublicKey({ key: { kty: 'OKP', crv: 'Ed25519', x: publicKey.subarray(10).toString('base64url') }, format: 'jwk' });
    const digest = createHash('blake2b512').update(installer).digest();
    assert.ok(verify(null, digest, key, sig.subarray(10)));
  });
});

describe('account routes', () => {
  let auth;
  beforeEach(async () => {
    auth = { authorization: `Bearer ${(await signIn()).access_token}` };
  });
  const api = (path, opts = {}) => call('tamrik.no', path, { ...opts, headers: { ...auth, ...opts.headers } });

  it('refuse a missing or unknown token', async () => {
    for (const path of ['/api/me', '/api/me/allowed-models?app=kvx', '/api/usage/history', '/api/ai/conversations']) {
      assert.equal((await call('tamrik.no', path)).status, 401, path);
      assert.equal((await call('tamrik.no', path, { headers: { authorization: 'Bearer nope' } })).status, 401, path);
    }
  });

  it('upsert model preferences by model id and record a touch', async () => {
    await api('/api/me/model-preferences', { method: 'PUT', json: { app: 'kvx', preferences: [{ model_id: 'a', is_hidden: true }, { model_id: 'b', sort_order: 2 }] } });
    await api('/api/me/model-preferences', { method: 'PUT', json: { app: 'kvx', preferences: [{ model_id: 'b', is_favorite: true }] } });
    await api('/api/me/model-preferences/touch', { method: 'POST', json: { app: 'kvx', model_id: 'a' } });
    const { preferences } = (await api('/api/me/model-preferences?app=kvx')).json;
    const byId = Object.fromEntries(preferences.map((p) => [p.model_id, p]));
    assert.equal(byId.a.is_hidden, true);
    assert.ok(byId.a.last_used_utc);
    assert.equal(byId.b.sort_order, 2);
    assert.equal(byId.b.is_favorite, true);
  });

  it('keep provider keys as a prefix only', async () => {
    const secret = 'sk-ant-api03-verysecretvalue1234567890';
    const created = await api('/api/me/provider-keys', { method: 'POST', json: { provider: 'anthropic', key: secret } });
    assert.equal(created.status, 201);
    const listed = await api('/api/me/provider-keys');
    assert.equal(listed.json.keys.length, 1);
    assert.ok(secret.startsWith(listed.json.keys[0].keyPrefix.replace('…', '')));
    const everything = JSON.stringify([(await control('GET', '/account')).json, (await control('GET', '/log')).json]);
    assert.ok(!everything.includes(secret));
    assert.equal((await api('/api/me/provider-keys/anthropic/test', { method: 'POST', json: {} })).json.ok, true);
    assert.equal((await api('/api/me/provider-keys/anthropic', { method: 'DELETE' })).status, 204);
  });

  it('hand out conversations and messages changed since a sequence number', async () => {
    await api('/api/ai/conversations', { method: 'POST', json: { id: 'c1', title: 'Første' } });
    await api('/api/ai/conversations/c1/messages', { method: 'POST', json: { messages: [{ id: 'm1', role: 'user', content: 'hei', ts: '2026-01-01T00:00:00Z' }] } });
    const all = (await api('/api/ai/conversations?sinceSeq=0')).json.items;
    assert.equal(all.length, 1);
    await api('/api/ai/conversations/c1', { method: 'PATCH', json: { title: 'Ny tittel', autoTitled: false } });
    const changed = (await api(`/api/ai/conversations?sinceSeq=${all[0].seq}`)).json.items;
    assert.deepEqual([changed[0].title, changed[0].autoTitled], ['Ny tittel', false]);
    const messages = (await api('/api/ai/conversations/c1/messages?sinceSeq=0')).json.items;
    assert.deepEqual(messages.map((m) => m.content), ['hei']);
    assert.equal((await api(`/api/ai/conversations/c1/messages?sinceSeq=${messages[0].seq}`)).json.items.length, 0);
    await api('/api/ai/conversations/c1', { method: 'DELETE' });
    assert.equal((await api(`/api/ai/conversations?sinceSeq=${changed[0].seq}`)).json.items[0].isDeleted, true);
  });

  it('extracts the text of one uploaded file part', async () => {
    const boundary = 'xyzBOUNDARY';
    const payload = Buffer.concat([
      Buffer.from(`--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="notat.txt"\r\n\r\n`),
      Buffer.from('Blåbærsyltetøy\n'),
      Buffer.from(`\r\n--${boundary}--\r\n`),
    ]);
    const answer = await new Promise((resolve, reject) => {
      const req = request(
        { host: '127.0.0.1', port: server.port, servername: 'tamrik.no', ca: pki.caPem, method: 'POST', path: '/api/ai/attachments',
          headers: { host: 'tamrik.no', ...auth, 'content-type': `multipart/form-data; boundary=${boundary}` } },
        (res) => { let t = ''; res.setEncoding('utf8'); res.on('data', (d) => (t += d)); res.on('end', () => resolve(JSON.parse(t))); },
      );
      req.on('error', reject);
      req.end(payload);
    });
    assert.deepEqual(answer, { kind: 'text', text: 'Blåbærsyltetøy\n' });
  });

  it('bills proxy use into the usage history', async () => {
    const key = (await api('/api/account/corvina-key?app=kvx')).json.corvinaKey;
    for (const content of ['første spørsmål om fjorder', 'andre spørsmål om fjorder']) {
      await call('api.tamrik.no', '/v1/chat/completions', {
        method: 'POST',
        headers: { 'x-corvina-key': key, ...auth, 'x-client-id': 'kvx' },
        json: { messages: [{ role: 'user', content }] },
      });
    }
    const today = new Date().toISOString().slice(0, 10);
    const history = (await api(`/api/usage/history?period=day&from=${today}&to=${today}&limit=10&tz=UTC`)).json;
    assert.equal(history.entries.length, 2);
    assert.equal(history.periods[0].request_count, 2);
    assert.equal(history.summary.total_requests, 2);
    assert.equal(history.summary._integrity.sum_ok, true);
    const me = (await api('/api/me')).json;
    assert.equal(me.credits.balance, history.entries[0].balance_after_usd);
  });
});

describe('the proxy port for the web view', () => {
  const connectTo = (target) =>
    new Promise((resolve, reject) => {
      const req = httpRequest({ host: '127.0.0.1', port: server.port, method: 'CONNECT', path: target });
      req.on('connect', (res, socket) => resolve({ status: res.statusCode, socket }));
      req.on('error', reject);
      req.end();
    });

  it('joins a CONNECT to a served host to the TLS server and refuses any other host', async () => {
    const { status, socket } = await connectTo('tamrik.no:443');
    assert.equal(status, 200);
    const answer = await new Promise((resolve, reject) => {
      const t = tlsConnect({ socket, servername: 'tamrik.no', ca: pki.caPem });
      let out = '';
      t.on('data', (d) => (out += d));
      t.on('end', () => resolve(out));
      t.on('error', reject);
      t.write('GET /api/health HTTP/1.1\r\nHost: tamrik.no\r\nOrigin: corvina://localhost\r\nConnection: close\r\n\r\n');
    });
    assert.match(answer, /^HTTP\/1\.1 200/);
    assert.match(answer, /access-control-allow-origin: corvina:\/\/localhost/i);

    const refused = await connectTo('example.com:443');
    refused.socket.destroy();
    assert.equal(refused.status, 403);
    const { json } = await control('GET', '/log');
    assert.ok(json.entries.some((e) => e.method === 'CONNECT' && e.host === 'example.com:443' && e.status === 403));
  });

  it('answers preflights from the page origin and exposes the entity tag and the figures', async () => {
    const preflight = await call('api.tamrik.no', '/v1/chat/completions', {
      method: 'OPTIONS',
      headers: { origin: 'corvina://localhost', 'access-control-request-method': 'POST', 'access-control-request-headers': 'authorization,x-corvina-key' },
    });
    assert.equal(preflight.status, 204);
    assert.equal(preflight.headers['access-control-allow-origin'], 'corvina://localhost');
    assert.match(preflight.headers['access-control-allow-headers'], /x-corvina-key/);
    const other = await call('api.tamrik.no', '/v1/chat/completions', { method: 'OPTIONS', headers: { origin: 'https://evil.example' } });
    assert.equal(other.headers['access-control-allow-origin'], undefined);

    const formulas = await call('tamrik.no', '/api/green-ai/formulas', { headers: { origin: 'corvina://localhost' } });
    const exposed = formulas.headers['access-control-expose-headers'].split(',').map((h) => h.trim());
    assert.ok(exposed.includes('etag'));
    const tokens = await signIn();
    const key = (await call('tamrik.no', '/api/account/corvina-key', { headers: { authorization: `Bearer ${tokens.access_token}` } })).json.corvinaKey;
    const chat = await call('api.tamrik.no', '/v1/chat/completions', {
      method: 'POST',
      headers: { origin: 'corvina://localhost', authorization: `Bearer ${key}` },
      json: { messages: [{ role: 'user', content: 'hei' }] },
    });
    const names = chat.headers['access-control-expose-headers'].split(',').map((h) => h.trim());
    for (const name of Object.keys(chat.headers).filter((h) => h.startsWith('x-corvina-'))) assert.ok(names.includes(name), name);
  });
});

describe('credits', () => {
  const api = async (path, opts = {}) => {
    const auth = { authorization: `Bearer ${(await signIn()).access_token}` };
    return call('tamrik.no', path, { ...opts, headers: { ...auth, ...opts.headers } });
  };

  it('are bought by opening the checkout page once, and refunded down to the bonus', async () => {
    const under = await api('/api/checkout/create', { method: 'POST', json: { amount_usd: 2 } });
    assert.equal(under.status, 400);
    assert.match(under.text, /Minimum/);
    const session = (await api('/api/checkout/create', { method: 'POST', json: { amount_usd: 10 } })).json;
    const page = new URL(session.url);
    const { balance: before, bonusRemainingUsd: bonus } = (await api('/api/me')).json.credits;
    await call(page.host, page.pathname);
    await call(page.host, page.pathname);
    assert.equal((await api('/api/me')).json.credits.balance, before + 10);

    const refund = await api('/api/refund/request', { method: 'POST', json: {} });
    assert.equal(refund.json.amount_usd, before + 10 - bonus);
    assert.ok(refund.json.refund_id);
    assert.equal((await api('/api/me')).json.credits.balance, bonus);
    assert.equal((await api('/api/refund/request', { method: 'POST', json: {} })).status, 409);
  });

  it('record the first purchase once and the last purchase only when a checkout is paid', async () => {
    await control('POST', '/account', { balance: 1, bonusRemainingUsd: 1, firstPurchaseAt: null, autotopup: { enabled: false, triggerUsd: 5, lastPurchaseUsd: null } });
    const bought = async () => {
      const [me, topup] = await Promise.all([api('/api/me'), api('/api/me/autotopup')]);
      return { first: me.json.firstPurchaseAt, last: topup.json.last_purchase_usd };
    };
    assert.deepEqual(await bought(), { first: null, last: null });
    const pay = async (amount) => {
      const page = new URL((await api('/api/checkout/create', { method: 'POST', json: { amount_usd: amount } })).json.url);
      return () => call(page.host, page.pathname);
    };
    const payTwenty = await pay(20);
    // Asked for, not paid: no purchase yet, and automatic top-up still wants one.
    assert.deepEqual(await bought(), { first: null, last: null });
    assert.equal((await api('/api/me/autotopup', { method: 'PUT', json: { enabled: true } })).json.error, 'no_prior_purchase');
    await payTwenty();
    const first = await bought();
    assert.match(first.first, /^\d{4}-\d\d-\d\dT/);
    assert.equal(first.last, 20);
    await (await pay(5))();
    assert.deepEqual(await bought(), { first: first.first, last: 5 });
  });

  it("keep the signup bonus of the account's type consistent between the status and the profile", async () => {
    const settings = (await api('/api/me/billing-settings')).json;
    for (const type of ['credit', 'api']) {
      await control('POST', '/account', { customerType: type });
      const [status, me] = await Promise.all([api('/api/me/account-status'), api('/api/me')]);
      const [grant] = status.json.bonus_grants;
      assert.equal(grant.bonus_type, type);
      assert.equal(grant.granted_usd, settings[`signup_bonus_${type}_usd`]);
      assert.equal(grant.remaining_usd, me.json.credits.bonusRemainingUsd);
      assert.equal(grant.consumed_usd + grant.remaining_usd, grant.granted_usd);
    }
    // The default account has bought credits: its balance is more than its bonus.
    const me = (await api('/api/me')).json;
    assert.ok(me.firstPurchaseAt);
    assert.ok(me.credits.balance > me.credits.bonusRemainingUsd);
  });
});

// Every route the client calls, with the method it uses, and the diagnostics' seventeen paths: each
// answers with a token (neither 404 nor 405) and carries the fields the client reads, spelt its way.
describe('the routes the client calls', () => {
  const ROUTES = [
    ['GET', '/api/me', null, ['email', 'credits.balance', 'credits.bonusRemainingUsd', 'credits.totalAvailableUsd', 'credits.usdToNokRate', 'firstPurchaseAt', 'preferredCulture', 'preferredCurrency']],
    ['GET', '/api/account/corvina-key?app=kvx', null, ['corvinaKey']],
    ['POST', '/api/me/provider-keys', { provider: 'anthropic', key: 'sk-ant-walk-1234567890' }, ['provider', 'keyPrefix', 'active']],
    ['GET', '/api/me/provider-keys', null, ['keys']],
    ['PUT', '/api/me/provider-keys/anthropic', { active: true }, ['provider', 'active']],
    ['POST', '/api/me/provider-keys/anthropic/test', {}, ['ok', 'status', 'message', 'testedAt']],
    ['DELETE', '/api/me/provider-keys/anthropic', undefined, []],
    ['GET', '/api/catalog/v1/bootstrap', null, ['providers', 'models']],
    ['GET', '/api/catalog/v1/version', null, ['version']],
    ['GET', '/api/me/allowed-models?app=kvx', null, ['models']],
    ['GET', '/api/me/model-preferences?app=kvx', null, ['preferences']],
    ['PUT', '/api/me/model-preferences', { app: 'kvx', preferences: [{ model_id: 'kvx-auto', is_favorite: true }] }, []],
    ['POST', '/api/me/model-preferences/touch', { app: 'kvx', model_id: 'kvx-auto' }, []],
    ['GET', '/api/me/billing-settings', null, ['min_credit_purchase_usd', 'signup_bonus_credit_usd', 'autotopup_trigger_usd', 'autotopup_amount_usd']],
    ['GET', '/api/billing/settings', null, ['min_credit_purchase_usd']],
    ['POST', '/api/checkout/create', { amount_usd: 10 }, ['url']],
    ['POST', '/api/refund/request', {}, ['amount_usd', 'refund_id']],
    ['PUT', '/api/me/customer-type', { customer_type: 'credit' }, []],
    ['GET', '/api/me/autotopup', null, ['enabled', 'trigger_usd', 'last_purchase_usd']],
    ['PUT', '/api/me/autotopup', { enabled: false }, ['enabled']],
    ['GET', '/api/me/account-status', null, ['account_age_days', 'arrears_usd', 'in_collections', 'bonus_grants.0.bonus_type', 'bonus_grants.0.granted_usd', 'bonus_grants.0.remaining_usd']],
    ['GET', '/api/me/plan', null, ['plan_code', 'plan_name', 'employee_count']],
    ['GET', '/api/me/employees', null, ['employees.0.name', 'employees.0.active']],
    ['GET', '/api/me/api-keys-summary', null, ['count']],
    ['GET', '/api/usage/history?from=2020-01-01&to=2099-12-31&limit=10&period=day', null, ['entries', 'summary.total_spent_usd']],
    ['GET', '/api/green-ai/formulas', null, []],
    ['PUT', '/api/me/api-settings', { apiMode: 'corvina-credits', useProxy: true }, []],
  ];
  const DIAGNOSTIC_PATHS = [
    '/api/me', '/api/me/credits', '/api/me/billing-settings', '/api/me/customer-type', '/api/me/account-status',
    '/api/me/allowed-models?app=kvx', '/api/me/api-settings', '/api/me/theme', '/api/me/api-keys-summary', '/api/me/plan',
    '/api/me/employees', '/api/me/corvina-key', '/api/me/autotopup', '/api/account/balance', '/api/account/preferences',
    '/api/account/corvina-key?app=kvx', '/api/exchange-rates',
  ];
  const field = (value, dotted) => dotted.split('.').reduce((v, k) => (v === undefined || v === null ? undefined : v[k]), value);

  it('answer each with a token, with the fields the client reads', async () => {
    const auth = { authorization: `Bearer ${(await signIn()).access_token}` };
    for (const [method, path, json, fields] of ROUTES) {
      const answer = await call('tamrik.no', path, { method, headers: auth, ...(json ? { json } : {}) });
      assert.ok(![404, 405].includes(answer.status), `${method} ${path}: ${answer.status}`);
      for (const name of fields) assert.notEqual(field(answer.json, name), undefined, `${method} ${path}: ${name}`);
    }
    assert.equal(DIAGNOSTIC_PATHS.length, 17);
    for (const path of DIAGNOSTIC_PATHS) {
      const answer = await call('tamrik.no', path, { headers: auth });
      assert.equal(answer.status, 200, `GET ${path}: ${answer.status}`);
    }
  });

  it("store the key test's verdict in the words the client reads", async () => {
    const auth = { authorization: `Bearer ${(await signIn()).access_token}` };
    const api = (path, opts = {}) => call('tamrik.no', path, { ...opts, headers: { ...auth, ...opts.headers } });
    await api('/api/me/provider-keys', { method: 'POST', json: { provider: 'openai', key: 'sk-proj-walk-1234567890' } });
    await control('POST', '/mode', { refusedProviderKeyTest: 'openai' });
    assert.equal((await api('/api/me/provider-keys/openai/test', { method: 'POST', json: {} })).json.ok, false);
    const [record] = (await api('/api/me/provider-keys')).json.keys;
    assert.equal(record.lastTestStatus, 'invalid');
  });
});
