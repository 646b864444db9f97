// Starts the stand-in of the maker's services (tools/stand-in) in this process, for end-to-end tests.
//
//   const standIn = await startStandIn();
//   app = await startApp({ env: standIn.env });  // CORVINA_TEST_RESOLVE, _CA and _UPDATE_PUBKEY
//   await standIn.signInApp(app);                 // then reload the page to start signed in
//   await standIn.script({ match: { path: '/v1/chat/completions' }, preset: 'payment-required' });
//   await standIn.mode({ oldHeaderNames: true });
//   const entries = await standIn.log();                 // every request, secrets as their length
//   await standIn.close();
//
// `env` routes the web host, the API host and the providers' hosts to the stand-in, trusts its CA and
// its update-signing key.
// `script(fault)` answers matching requests ({ match: { host, method, path ('/x*' for a prefix) },
// nth, times (null: always) } with a `preset` ('payment-required', 'rate-limited', 'invalid-key',
// 'unauthorized', 'server-error-html', 'silence', 'refuse', 'slow-stream') or its own status, body,
// headers, delayMs, cutAfterBytes, refuse, silence, hold, slowStreamMs) and resolves with its id;
// `release(id)` lets held requests go on. `handoff()` mints a one-time hand-off code;
// `tokenLifetime(s)`, `identity({ idTokenVariant, roles })`, `account(fields)`, `update({ version,
// releaseNotes })` (the release offered, with a signed installer), `catalog({ version, models })`,
// `designTokens({ name: colour })` and
// `reset()` change what it answers. `tokens()` gives the tokens of a finished sign-in; `signInApp(app)`
// stores them in the program as the sign-in does (reload the page afterwards) and `signOutApp(app)`
// removes them again. `opener` is a folder to put first on PATH: its xdg-open follows the
// authorisation redirect to the loopback listener, as a signed-in browser would.
import { request } from 'node:https';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { ALL_HOSTS, startStandIn as startServer } from '../../tools/stand-in/server.mjs';
import { makeTestPki } from './pki.mjs';

const here = dirname(fileURLToPath(import.meta.url));
export const OPENER_DIR = join(here, '../../tools/stand-in/opener');

const TOKEN_FIELD = { AUTH_TOKEN: 'access_token', REFRESH_TOKEN: 'refresh_token', ID_TOKEN: 'id_token', CORVINA_API_KEY: 'corvinaKey' };
const SIGNED_IN_KEYS = Object.keys(TOKEN_FIELD);

export function resolveEntries(port) {
  return ALL_HOSTS.map((host) => `${host}:443:127.0.0.1:${port}`).join(',');
}

export async function startStandIn({ seed = 1 } = {}) {
  const pki = makeTestPki({ hosts: ALL_HOSTS });
  const server = await startServer({ key: pki.key, cert: pki.cert, seed });
  const env = {
    CORVINA_TEST_RESOLVE: resolveEntries(server.port),
    CORVINA_TEST_CA: pki.trust,
    CORVINA_TEST_UPDATE_PUBKEY: server.state.updateKey.publicKeyBase64,
  };

  // One control call over HTTPS, as any other client of the stand-in would make it.
  const control = (method, path, body) =>
    new Promise((resolve, reject) => {
      const payload = body === undefined ? undefined : Buffer.from(JSON.stringify(body));
      const req = request(
        {
          host: '127.0.0.1',
          port: server.port,
          servername: 'tamrik.no',
          ca: pki.caPem,
          method,
          path: `/__standin${path}`,
          headers: { host: 'tamrik.no', ...(payload ? { 'content-type': 'application/json', 'content-length': payload.length } : {}) },
        },
        (res) => {
          let text = '';
          res.setEncoding('utf8');
          res.on('data', (d) => (text += d));
          res.on('end', () => {
            const value = text ? JSON.parse(text) : null;
            if (res.statusCode >= 400) reject(new Error(`${method} ${path}: ${res.statusCode} ${text}`));
            else resolve(value);
          });
        },
      );
      req.on('error', reject);
      req.end(payload);
    });

  return {
    port: server.port,
    env,
    ca: pki.trust,
    caPem: pki.caPem,
    state: server.state,
    opener: OPENER_DIR,
    script: async (fault) => (await control('POST', '/script', fault)).id,
    clearScripts: () => control('DELETE', '/script'),
    release: async (id) => (await control('POST', '/release', { id })).released,
    held: async () => (await control('GET', '/held')).held,
    mode: (modes) => control('POST', '/mode', modes),
    log: async (since = 0) => (await control('GET', `/log?since=${since}`)).entries,
    clearLog: () => control('DELETE', '/log'),
    handoff: async () => (await control('POST', '/handoff')).code,
    tokenLifetime: (seconds) => control('POST', '/token-lifetime', { seconds }),
    identity: (settings) => control('POST', '/identity', settings),
    account: (fields) => (fields === undefined ? control('GET', '/account') : control('POST', '/account', fields)),
    update: (release) => control('POST', '/update', release),
    catalog: (change = {}) => control('POST', '/catalog', change),
    designTokens: (tokens) => control('POST', '/design-tokens', tokens),
    reset: () => control('POST', '/reset'),
    // Tokens of a finished sign-in, without the browser.
    tokens: () => control('POST', '/sign-in'),
    // Puts the program's page in the signed-in state the sign-in leaves behind (tokens and proxy key
    // in the keyring, the expiry in local storage); reload the page afterwards. Resolves with the tokens.
    async signInApp(app) {
      const tokens = await control('POST', '/sign-in');
      // The expiry goes first: a page that saw the new tokens with an old or missing expiry would
      // renew them at once, and the stored token would no longer be the one returned here.
      await app.execute('localStorage.setItem("kvx_auth_expires_at", String(Date.now() + arguments[0] * 1000))', [tokens.expires_in]);
      for (const [key, value] of SIGNED_IN_KEYS.map((k) => [k, tokens[TOKEN_FIELD[k]]]))
        await app.invoke('store_credential', { key, value });
      return tokens;
    },
    // Removes what signInApp stored (the keyring outlives one program run inside a test session).
    async signOutApp(app) {
      for (const key of SIGNED_IN_KEYS) await app.call('delete_credential', { key });
    },
    async close() {
      await server.close();
      pki.remove();
    },
  };
}
