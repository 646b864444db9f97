import assert from 'node:assert/strict';
import { readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { holdSignInPort, startApp } from './lib/app.mjs';
import { startStandIn } from './lib/standin.mjs';

// The sign-in as the page runs it: PKCE values made in the page, the host's oidc_login with the
// test opener standing in for the browser, the code exchange through http_request, and the tokens
// kept in the keyring through the credential commands.
const PAGE_SIGN_IN = `
  const done = arguments[arguments.length - 1];
  const call = (cmd, args) => new Promise((resolve) => {
    const id = 'signin-' + Math.random().toString(36).slice(2);
    const onMessage = (e) => {
      const reply = JSON.parse(e.detail).find((item) => item.id === id);
      if (!reply) return;
      document.removeEventListener('corvina:ipc-message', onMessage);
      resolve(reply);
    };
    document.addEventListener('corvina:ipc-message', onMessage);
    document.dispatchEvent(new CustomEvent('corvina:ipc', { detail: JSON.stringify({ kind: 'invoke', id, cmd, args }) }));
  });
  const b64url = (bytes) => btoa(String.fromCharCode(...new Uint8Array(bytes))).replace(/\\+/g, '-').replace(/\\//g, '_').replace(/=+$/, '');
  const hex = (n) => [...crypto.getRandomValues(new Uint8Array(n))].map((b) => b.toString(16).padStart(2, '0')).join('');
  (async () => {
    const verifier = b64url(crypto.getRandomValues(new Uint8Array(32)));
    const challenge = b64url(await crypto.subtle.digest('SHA-256', new TextEncoder().encode(verifier)));
    const state = hex(32);
    const nonce = hex(32);
    const query = new URLSearchParams({
      client_id: 'kvx-desktop', redirect_uri: 'http://127.0.0.1:19847/callback', response_type: 'code',
      scope: 'openid profile email roles customer_info offline_access', state, nonce,
      code_challenge: challenge, code_challenge_method: 'S256',
    });
    const login = await call('oidc_login', { url: 'https://tamrik.no/connect/authorize?' + query, timeoutSecs: 30 });
    if ('err' in login) return done({ step: 'oidc_login', err: login.err });
    const redirect = new URL(login.ok.url);
    const form = new URLSearchParams({
      grant_type: 'authorization_code', code: redirect.searchParams.get('code') || '',
      redirect_uri: 'http://127.0.0.1:19847/callback', client_id: 'kvx-desktop', code_verifier: verifier,
    });
    const answer = await call('http_request', { req: {
      url: 'https://tamrik.no/connect/token', method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded', Accept: 'application/json' }, body: form.toString(),
    } });
    if ('err' in answer) return done({ step: 'http_request', err: answer.err });
    const tokens = JSON.parse(answer.ok.body);
    for (const [key, value] of [['AUTH_TOKEN', tokens.access_token], ['REFRESH_TOKEN', tokens.refresh_token], ['ID_TOKEN', tokens.id_token]]) {
      const stored = await call('store_credential', { key, value });
      if ('err' in stored) return done({ step: 'store_credential', err: stored.err });
    }
    const claims = JSON.parse(new TextDecoder().decode(Uint8Array.from(atob(tokens.id_token.split('.')[1].replace(/-/g, '+').replace(/_/g, '/')), (c) => c.charCodeAt(0))));
    done({
      redirect: redirect.origin + redirect.pathname,
      stateMatches: redirect.searchParams.get('state') === state,
      iss: redirect.searchParams.get('iss'),
      status: answer.ok.status,
      nonceMatches: claims.nonce === nonce,
      name: claims.name,
    });
  })().catch((e) => done({ step: 'script', err: String(e) }));
`;

describe('signing in through the loopback listener against the stand-in', () => {
  let standIn;
  let app;
  let releaseSignInPort;
  const openerLog = join(tmpdir(), `corvina-opener-${process.pid}.log`);

  before(async () => {
    releaseSignInPort = await holdSignInPort();
    standIn = await startStandIn();
    app = await startApp({
      env: { ...standIn.env, PATH: `${standIn.opener}:${process.env.PATH}`, CORVINA_TEST_OPENER_LOG: openerLog },
    });
  });
  after(async () => {
    try {
      for (const key of ['AUTH_TOKEN', 'REFRESH_TOKEN', 'ID_TOKEN']) await app?.call('delete_credential', { key });
    } finally {
      await app?.close();
      await standIn?.close();
      rmSync(openerLog, { force: true });
      await releaseSignInPort?.();
    }
  });

  it('ends with valid tokens in the keyring', async () => {
    const outcome = await app.executeAsync(PAGE_SIGN_IN);
    assert.deepEqual(outcome, {
      redirect: 'http://127.0.0.1:19847/callback',
      stateMatches: true,
      iss: 'https://tamrik.no',
      status: 200,
      nonceMatches: true,
      name: 'Bjørn Tester',
    });

    const access = await app.invoke('get_credential', { key: 'AUTH_TOKEN' });
    assert.ok(await app.invoke('get_credential', { key: 'REFRESH_TOKEN' }));
    assert.equal((await app.invoke('get_credential', { key: 'ID_TOKEN' })).split('.').length, 3);
    // The stored token is the one the identity service issued: the account API takes it.
    const me = await app.invoke('http_request', {
      req: { url: 'https://tamrik.no/api/me', method: 'GET', headers: { Authorization: `Bearer ${access}` }, body: null },
    });
    assert.equal(me.status, 200);
    assert.equal(JSON.parse(me.body).email, 'bjorn.tester@example.no');

    const log = await standIn.log();
    const authorize = log.find((e) => e.path === '/connect/authorize');
    assert.equal(authorize.headers['user-agent'], 'corvina-test-opener');
    assert.equal(authorize.status, 302);
    assert.match(readFileSync(openerLog, 'utf8'), /redirect http:\/\/127\.0\.0\.1:19847\/callback/);
  });
});

describe('starting signed in without the browser', () => {
  let standIn;
  let app;

  before(async () => {
    standIn = await startStandIn();
    app = await startApp({ env: standIn.env });
  });
  after(async () => {
    try {
      await standIn?.signOutApp(app);
    } finally {
      await app?.close();
      await standIn?.close();
    }
  });

  it('leaves tokens the account API takes and a proxy key the proxy takes', async () => {
    const tokens = await standIn.signInApp(app);
    const access = await app.invoke('get_credential', { key: 'AUTH_TOKEN' });
    assert.equal(access, tokens.access_token);
    assert.ok(Number(await app.execute('return localStorage.getItem("kvx_auth_expires_at")')) > Date.now());
    const key = await app.invoke('get_credential', { key: 'CORVINA_API_KEY' });
    const chat = await app.invoke('http_request', {
      req: {
        url: 'https://api.tamrik.no/v1/chat/completions',
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Corvina-Key': key, Authorization: `Bearer ${access}`, 'X-Client-Id': 'kvx' },
        body: JSON.stringify({ model: 'kvx-auto', messages: [{ role: 'user', content: 'hei' }] }),
      },
    });
    assert.equal(chat.status, 200);
    assert.ok(chat.headers['x-corvina-request-id']);
  });
});
