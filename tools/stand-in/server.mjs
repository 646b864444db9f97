// The stand-in of the maker's services: one HTTPS server on 127.0.0.1 that answers for the web host
// (identity and account API), the API host (the proxy) and the providers' hosts, told apart by the
// Host header. Tests steer it through the control routes under /__standin/.
import { createServer as createHttpServer } from 'node:http';
import { createServer } from 'node:https';
import { connect, createServer as createNetServer } from 'node:net';
import { accountRoute, defaultAccount, payCheckout } from './account.mjs';
import { createIdentity } from './identity.mjs';
import { minisignKey } from './minisign.mjs';
import { CATALOG, createPublic } from './public.mjs';
import { createProxy } from './proxy.mjs';
import { bearer, json, parseBody, text } from './util.mjs';

export const WEB_HOSTS = ['tamrik.no', 'www.tamrik.no'];
export const API_HOST = 'api.tamrik.no';
export const PROVIDER_HOSTS = ['api.openai.com', 'api.mistral.ai', 'api.anthropic.com', 'generativelanguage.googleapis.com'];
export const ALL_HOSTS = [...WEB_HOSTS, API_HOST, ...PROVIDER_HOSTS];
export const PAGE_ORIGIN = 'corvina://localhost';

const MAX_BODY = 32 * 1024 * 1024;
const SECRET_HEADERS = new Set(['authorization', 'x-corvina-key', 'x-api-key', 'cookie', 'proxy-authorization']);
const SECRET_FIELDS = new Set([
  'code', 'code_verifier', 'refresh_token', 'access_token', 'id_token', 'key', 'apiKey', 'corvinaKey', 'password', 'token',
]);

export const DEFAULT_MODES = Object.freeze({
  percentRatios: false,
  oldHeaderNames: false,
  lowCompression: false,
  unboundedGrowth: false,
  noTelemetry: false,
  leakingMemory: false,
  forgetfulResponder: false,
  ignoreBypass: false,
  split5446: false,
  billingDrift: false,
  missingRequestId: false,
  authorizeError: null,
  authorizeErrorDescription: null,
  authorizeIss: null,
  refusedProviderKey: null,
  refusedProviderKeyTest: null,
});

// A secret as the log shows it: its length only (and the scheme of an Authorization value).
function maskHeader(name, value) {
  const v = String(value);
  if (name === 'authorization' || name === 'proxy-authorization') {
    const m = /^(\S+)\s+(.*)$/.exec(v);
    return m ? `${m[1]} <${m[2].length} chars>` : `<${v.length} chars>`;
  }
  return `<${v.length} chars>`;
}

function maskFields(value) {
  if (Array.isArray(value)) return value.map(maskFields);
  if (value && typeof value === 'object') {
    const out = {};
    for (const [k, v] of Object.entries(value))
      out[k] = SECRET_FIELDS.has(k) && typeof v === 'string' ? `<${v.length} chars>` : maskFields(v);
    return out;
  }
  return value;
}

const hostOf = (req) => String(req.headers.host ?? '').replace(/:\d+$/, '').toLowerCase();

function matches(fault, entry) {
  const m = fault.match ?? {};
  if (m.host && m.host !== entry.host) return false;
  if (m.method && m.method.toUpperCase() !== entry.method) return false;
  // `origin: null` singles out the host's own requests, which carry no Origin header.
  if (m.origin !== undefined && (entry.headers?.origin ?? null) !== m.origin) return false;
  if (m.path) {
    if (m.path.endsWith('*') ? !entry.path.startsWith(m.path.slice(0, -1)) : m.path !== entry.path) return false;
  }
  return true;
}

// Ready-made faults, so tests say what they mean.
const PRESETS = {
  'payment-required': { status: 402, body: { error: { message: 'insufficient_credits', type: 'payment_required' } } },
  'rate-limited': {
    status: 429,
    headers: { 'retry-after': '7' },
    body: { error: { message: 'rate limit reached', type: 'rate_limit' }, retry_after: 7 },
  },
  'invalid-key': { status: 401, body: { error: { message: 'invalid_corvina_key: Invalid CORVINA API key', code: 'invalid_corvina_key' } } },
  unauthorized: { status: 401, body: { error: 'invalid_token', error_description: 'the access token is not valid' } },
  'server-error-html': {
    status: 500,
    headers: { 'content-type': 'text/html; charset=utf-8' },
    body: '<!DOCTYPE html><html><head><title>500 Internal Server Error</title></head><body><h1>Internal Server Error</h1></body></html>',
  },
  silence: { silence: true },
  refuse: { refuse: true },
  'slow-stream': { slowStreamMs: 200 },
};

export function createState({ seed = 1 } = {}) {
  const state = {
    seed,
    account: defaultAccount(),
    get user() {
      return this.account.user;
    },
    modes: { ...DEFAULT_MODES },
    tokenLifetimeSec: 3600,
    idTokenVariant: 'standard',
    log: [],
    seq: 0,
    faults: [],
    faultCounter: 0,
    held: new Map(), // fault id -> [release functions]
    catalog: structuredClone(CATALOG),
    catalogVersion: 1,
    // Empty unless a test sets some: the program's own colours stay as they are.
    designTokens: {},
    release: { version: '0.0.1', publishedUtc: '2026-01-05T08:00:00Z', releaseNotes: 'Stand-in release.' },
    updateKey: minisignKey(),
  };
  state.public = createPublic(state);
  state.identity = createIdentity(state);
  state.proxy = createProxy(state);
  return state;
}

function control(state, req, url, body) {
  const path = url.pathname.slice('/__standin'.length);
  const method = req.method;
  if (path === '/log' && method === 'GET') {
    const since = Number(url.searchParams.get('since') ?? 0);
    return json(200, { entries: state.log.filter((e) => e.seq > since) });
  }
  if (path === '/log' && method === 'DELETE') {
    state.log.length = 0;
    return json(200, { ok: true });
  }
  if (path === '/script' && method === 'POST') {
    const asked = body ?? {};
    const preset = asked.preset ? PRESETS[asked.preset] : {};
    if (asked.preset && !preset) return json(400, { error: `unknown preset ${asked.preset}` });
    const fault = {
      id: ++state.faultCounter,
      match: asked.match ?? {},
      nth: Number(asked.nth ?? 1),
      times: asked.times === undefined ? 1 : asked.times === null ? Infinity : Number(asked.times),
      seen: 0,
      fired: 0,
      action: { ...preset, ...asked, match: undefined, nth: undefined, times: undefined, preset: undefined },
    };
    state.faults.push(fault);
    return json(200, { id: fault.id });
  }
  if (path === '/script' && method === 'DELETE') {
    state.faults.length = 0;
    for (const releases of state.held.values()) releases.splice(0).forEach((r) => r());
    return json(200, { ok: true });
  }
  if (path === '/script' && method === 'GET')
    return json(200, { faults: state.faults.map(({ id, match, nth, times, seen, fired }) => ({ id, match, nth, times: times === Infinity ? null : times, seen, fired })) });
  if (path === '/release' && method === 'POST') {
    const releases = state.held.get(Number(body?.id)) ?? [];
    const n = releases.length;
    releases.splice(0).forEach((r) => r());
    return json(200, { released: n });
  }
  if (path === '/held' && method === 'GET') {
    const held = {};
    for (const [id, list] of state.held) held[id] = list.length;
    return json(200, { held });
  }
  if (path === '/mode' && method === 'GET') return json(200, state.modes);
  if (path === '/mode' && method === 'POST') {
    for (const [name, value] of Object.entries(body ?? {})) {
      if (!(name in DEFAULT_MODES)) return json(400, { error: `unknown mode ${name}` });
      state.modes[name] = value;
    }
    return json(200, state.modes);
  }
  if (path === '/sign-in' && method === 'POST')
    return json(200, { ...state.identity.signInDirectly('tamrik.no', body?.nonce), corvinaKey: state.account.corvinaKey });
  if (path === '/handoff' && method === 'POST') return json(200, { code: state.identity.mintHandoff() });
  if (path === '/token-lifetime' && method === 'POST') {
    state.tokenLifetimeSec = Number(body?.seconds);
    return json(200, { seconds: state.tokenLifetimeSec });
  }
  if (path === '/identity' && method === 'POST') {
    if (body?.idTokenVariant) state.idTokenVariant = body.idTokenVariant;
    if (Array.isArray(body?.roles)) state.account.user.roles = body.roles.map(String);
    return json(200, { idTokenVariant: state.idTokenVariant, roles: state.account.user.roles });
  }
  if (path === '/catalog' && method === 'POST') {
    if (body?.version !== undefined) state.catalogVersion = body.version;
    else state.catalogVersion += 1;
    if (Array.isArray(body?.models)) state.catalog.models = body.models;
    return json(200, { version: state.catalogVersion });
  }
  if (path === '/design-tokens' && method === 'POST') {
    state.designTokens = body && typeof body === 'object' ? body : {};
    return json(200, state.designTokens);
  }
  if (path === '/update' && method === 'POST') {
    Object.assign(state.release, body ?? {});
    const r = state.public.release();
    return json(200, { ...state.release, installer: r.name, sha256: r.sha256 });
  }
  if (path === '/account' && method === 'GET') {
    const a = state.account;
    return json(200, {
      user: a.user,
      balance: a.balance,
      customerType: a.customerType,
      corvinaKeyLength: a.corvinaKey.length,
      providerKeys: [...a.providerKeys.values()],
      apiSettings: a.apiSettings,
      usageCount: a.usage.length,
    });
  }
  if (path === '/account' && method === 'POST') {
    const a = state.account;
    for (const [k, v] of Object.entries(body ?? {})) {
      if (k === 'user') Object.assign(a.user, v);
      else if (k in a && !(a[k] instanceof Map) && k !== 'usage') a[k] = v;
      else return json(400, { error: `unknown account field ${k}` });
    }
    return json(200, { ok: true });
  }
  if (path === '/reset' && method === 'POST') {
    for (const releases of state.held.values()) releases.splice(0).forEach((r) => r());
    const fresh = createState({ seed: state.seed });
    for (const k of ['account', 'modes', 'tokenLifetimeSec', 'idTokenVariant', 'catalog', 'catalogVersion', 'release', 'designTokens']) state[k] = fresh[k];
    state.faults.length = 0;
    state.identity = createIdentity(state);
    state.proxy = createProxy(state);
    state.log.length = 0;
    state.held.clear();
    return json(200, { ok: true });
  }
  return json(404, { error: 'unknown control route' });
}

const corsHeaders = (req) => {
  const origin = req.headers.origin;
  if (origin !== PAGE_ORIGIN) return {};
  return { 'access-control-allow-origin': origin, vary: 'Origin' };
};

// Routes that need no access token even on the web host.
const PUBLIC_WEB = [/^\/connect\//, /^\/api\/desktop\/token-exchange$/, /^\/api\/catalog\//, /^\/api\/health$/, /^\/api\/exchange-rates$/,
  /^\/api\/design-tokens$/, /^\/api\/green-ai\/formulas$/, /^\/api\/kvx\//, /^\/downloads\//, /^\/$/];

// The payment page of a checkout session: opening it pays, once.
function completeCheckout(state, id) {
  const session = state.account.checkouts.find((c) => c.id === id);
  if (!session) return text(404, 'no such checkout session');
  payCheckout(state.account, session);
  return text(200, `<!DOCTYPE html><title>Betaling</title><p>Betalt: ${session.amount} USD`, 'text/html; charset=utf-8');
}

function route(state, req, url, body) {
  const host = hostOf(req);
  const path = url.pathname;
  if (WEB_HOSTS.includes(host)) {
    if (path === '/connect/authorize' && req.method === 'GET') return state.identity.authorize(req, url);
    if (path === '/connect/token') return state.identity.tokenEndpoint(req, body, url);
    if (path === '/api/desktop/token-exchange') return state.identity.tokenExchange(req, body, url);
    const publicAnswer = state.public.route(req, url);
    if (publicAnswer) {
      // The diagnostics send a token to public routes on purpose; the log keeps that visible.
      if (req.headers.authorization) req.logEntry.publicWithAuthorization = true;
      return publicAnswer;
    }
    const checkout = /^\/checkout\/([A-Za-z0-9_-]+)$/.exec(path);
    if (checkout && req.method === 'GET') return completeCheckout(state, checkout[1]);
    if (path === '/' && req.method === 'GET') return text(200, '<!DOCTYPE html><title>Tamrik</title><p>Stand-in', 'text/html; charset=utf-8');
    if (PUBLIC_WEB.some((re) => re.test(path))) return json(404, { error: 'not_found' });
    const who = state.identity.userOfAccessToken(bearer(req.headers));
    req.logEntry.bearer = who.user ? 'valid' : who.reason;
    if (!who.user) return json(401, { error: 'invalid_token', error_description: `access token ${who.reason}` }, { 'www-authenticate': 'Bearer' });
    return accountRoute(state, req, url, body) ?? json(404, { error: 'not_found' });
  }
  if (host === API_HOST) {
    if (path === '/v1/chat/completions' && req.method === 'POST') return state.proxy.proxyChat(req, body);
    if (path === '/health' && req.method === 'GET') return state.proxy.health();
    if ((path === '/' || path === '') && req.method === 'GET') return json(200, { service: 'corvina-proxy', status: 'ok' });
    return json(404, { error: { message: 'not found' } });
  }
  if (PROVIDER_HOSTS.includes(host)) {
    if (path === '/v1/chat/completions' && req.method === 'POST') return state.proxy.providerChat(req, body, 'openai');
    if (host === 'api.anthropic.com' && path === '/v1/messages' && req.method === 'POST')
      return state.proxy.providerChat(req, body, 'anthropic-messages');
    return json(404, { error: { message: 'not found' } });
  }
  return text(421, `no such host here: ${host}`);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function send(res, answer, action, cors, entry) {
  const headers = { ...answer.headers, ...cors };
  if (action.headers) Object.assign(headers, Object.fromEntries(Object.entries(action.headers).map(([k, v]) => [k.toLowerCase(), String(v)])));
  if (cors['access-control-allow-origin']) {
    // The page reads these from its own fetch only when they are exposed.
    const exposed = ['etag', 'retry-after', 'x-request-id', ...Object.keys(headers).filter((h) => h.startsWith('x-corvina-'))];
    headers['access-control-expose-headers'] = [...new Set(exposed)].join(', ');
  }
  let pieces = answer.pieces ?? [answer.body ?? Buffer.alloc(0)];
  if (!answer.pieces) headers['content-length'] = String(pieces[0].length);
  const cutAfter = action.cutAfterBytes;
  if (cutAfter !== undefined) delete headers['content-length'];
  if (answer.split) return sendSplit(res, answer, headers, action.slowStreamMs ?? 20, entry, cutAfter);
  res.writeHead(answer.status, headers);
  let sent = 0;
  for (const piece of pieces) {
    if (res.destroyed) return;
    if (cutAfter !== undefined && sent + piece.length >= cutAfter) return cut(res, piece.subarray(0, Math.max(0, cutAfter - sent)));
    res.write(piece);
    sent += piece.length;
    if (answer.pieces) await sleep(action.slowStreamMs ?? 1);
  }
  res.end();
}

// Writes the last bytes, then drops the connection without a proper end.
async function cut(res, last) {
  res.write(last);
  // Give the bytes a moment to leave first.
  await sleep(20);
  res.destroy();
}

// Cuts `body` at the given byte offsets (which may fall inside a character).
function cutAt(body, offsets) {
  const cuts = [...new Set(offsets.map(Number))].filter((n) => n > 0 && n < body.length).sort((a, b) => a - b);
  const pieces = [];
  let start = 0;
  for (const cut of cuts) {
    pieces.push(body.subarray(start, cut));
    start = cut;
  }
  pieces.push(body.subarray(start));
  return pieces;
}

// Writes a scripted body in its pieces, piece i at `everyMs` × i after the first, on a fixed schedule so
// that a long stream keeps its rate; the log entry notes when each piece was written.
async function sendSplit(res, answer, headers, everyMs, entry, cutAfter) {
  res.writeHead(answer.status, headers);
  const started = Date.now();
  entry.writtenAt = [];
  let sent = 0;
  for (const [i, piece] of answer.pieces.entries()) {
    const wait = started + i * everyMs - Date.now();
    if (wait > 0) await sleep(wait);
    if (res.destroyed) return;
    entry.writtenAt.push(Date.now());
    if (cutAfter !== undefined && sent + piece.length >= cutAfter) return cut(res, piece.subarray(0, Math.max(0, cutAfter - sent)));
    res.write(piece);
    sent += piece.length;
  }
  res.end();
}

async function handle(state, req, res) {
  const chunks = [];
  let size = 0;
  for await (const chunk of req) {
    size += chunk.length;
    if (size > MAX_BODY) {
      res.writeHead(413).end();
      return;
    }
    chunks.push(chunk);
  }
  const raw = Buffer.concat(chunks);
  const url = new URL(req.url, `https://${req.headers.host ?? 'unknown'}`);
  const body = parseBody(req, raw);
  req.rawBody = raw;
  if (url.pathname.startsWith('/__standin/')) {
    await send(res, control(state, req, url, body), {}, {});
    return;
  }

  const headers = {};
  for (const [name, value] of Object.entries(req.headers))
    headers[name] = SECRET_HEADERS.has(name) ? maskHeader(name, value) : value;
  const query = {};
  for (const [k, v] of url.searchParams) query[k] = SECRET_FIELDS.has(k) ? `<${v.length} chars>` : v;
  const entry = {
    seq: ++state.seq,
    at: new Date().toISOString(),
    host: hostOf(req),
    method: req.method,
    path: url.pathname,
    query,
    headers,
    bodyLength: raw.length,
    body: body === undefined ? undefined : maskFields(body),
    status: null,
  };
  state.log.push(entry);
  req.logEntry = entry;
  const cors = corsHeaders(req);

  if (req.method === 'OPTIONS' && req.headers.origin) {
    entry.status = 204;
    entry.preflight = true;
    const allowed = req.headers.origin === PAGE_ORIGIN;
    res.writeHead(allowed ? 204 : 403, allowed ? {
      ...cors,
      'access-control-allow-methods': 'GET, POST, PUT, PATCH, DELETE, OPTIONS',
      'access-control-allow-headers': String(req.headers['access-control-request-headers'] ?? '*'),
      'access-control-max-age': '600',
    } : {});
    res.end();
    return;
  }

  let action = {};
  for (const fault of state.faults) {
    if (!matches(fault, entry)) continue;
    fault.seen += 1;
    if (fault.seen >= fault.nth && fault.fired < fault.times) {
      fault.fired += 1;
      action = fault.action;
      entry.fault = fault.id;
      break;
    }
  }
  if (action.hold) {
    entry.held = true;
    await new Promise((resolve) => {
      if (!state.held.has(entry.fault)) state.held.set(entry.fault, []);
      state.held.get(entry.fault).push(resolve);
    });
  }
  if (action.delayMs) await sleep(action.delayMs);
  if (action.refuse) {
    entry.status = 'refused';
    req.socket.destroy();
    return;
  }
  if (action.silence) {
    entry.status = 'silent';
    return; // the connection stays open and unanswered until the caller gives up
  }
  let answer;
  if (action.status !== undefined) {
    const b = action.body;
    const isText = typeof b === 'string';
    // `bodyBase64` carries raw bytes, such as a character broken in half.
    const raw = typeof action.bodyBase64 === 'string';
    answer = {
      status: action.status,
      headers: { 'content-type': raw ? 'application/octet-stream' : isText ? 'text/plain; charset=utf-8' : 'application/json; charset=utf-8' },
      body: raw ? Buffer.from(action.bodyBase64, 'base64') : Buffer.from(b === undefined ? '' : isText ? b : JSON.stringify(b)),
    };
    if (Array.isArray(action.splitAt)) {
      answer.pieces = cutAt(answer.body, action.splitAt);
      answer.split = true;
    }
  } else {
    answer = route(state, req, url, body);
  }
  entry.status = answer.status;
  await send(res, answer, action, cors, entry);
}

// Starts the stand-in; resolves with { port, state, close }. One port takes both TLS (the program's
// own requests, sent there by CORVINA_TEST_RESOLVE) and HTTP proxy requests (the web view's, in
// test-seam builds): a CONNECT to one of the served hosts is joined to the TLS server, anything else
// is refused at once.
export async function startStandIn({ key, cert, port = 0, seed = 1 } = {}) {
  const state = createState({ seed });
  const sockets = new Set();
  const track = (socket) => {
    sockets.add(socket);
    socket.on('close', () => sockets.delete(socket));
  };
  const tlsServer = createServer({ key, cert }, (req, res) => {
    handle(state, req, res).catch((error) => {
      if (!res.headersSent) res.writeHead(500, { 'content-type': 'text/plain' });
      res.end(`stand-in failure: ${error.message}`);
    });
  });
  tlsServer.on('connection', track);
  await new Promise((resolve, reject) => {
    tlsServer.once('error', reject);
    tlsServer.listen(0, '127.0.0.1', resolve);
  });
  const inner = tlsServer.address().port;

  const forward = (socket, first) => {
    const conn = connect(inner, '127.0.0.1');
    track(conn);
    if (first?.length) conn.write(first);
    socket.pipe(conn).pipe(socket);
    const end = () => {
      socket.destroy();
      conn.destroy();
    };
    for (const s of [socket, conn]) {
      s.on('error', end);
      s.on('close', end);
    }
  };
  const logRefused = (method, target) =>
    state.log.push({ seq: ++state.seq, at: new Date().toISOString(), host: target, method, path: '', query: {}, headers: {}, bodyLength: 0, status: 403, proxy: true });

  const proxy = createHttpServer((req, res) => {
    // A plain proxied request (http://...) would leave for the real host: refused.
    logRefused(req.method, String(req.url));
    res.writeHead(403, { 'content-type': 'text/plain' }).end('the stand-in serves only its own hosts');
  });
  proxy.on('connect', (req, socket, head) => {
    const [host, targetPort] = String(req.url).toLowerCase().split(':');
    if (!ALL_HOSTS.includes(host) || targetPort !== '443') {
      logRefused('CONNECT', String(req.url));
      socket.end('HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n');
      return;
    }
    socket.write('HTTP/1.1 200 Connection Established\r\n\r\n');
    forward(socket, head);
  });

  const front = createNetServer((socket) => {
    track(socket);
    socket.once('data', (chunk) => {
      if (chunk[0] === 0x16) return forward(socket, chunk); // a TLS handshake
      socket.pause();
      socket.unshift(chunk);
      proxy.emit('connection', socket);
      socket.resume();
    });
    socket.on('error', () => socket.destroy());
  });
  await new Promise((resolve, reject) => {
    front.once('error', reject);
    front.listen(port, '127.0.0.1', resolve);
  });
  return {
    port: front.address().port,
    state,
    close: () =>
      new Promise((resolve) => {
        for (const releases of state.held.values()) releases.splice(0).forEach((r) => r());
        for (const socket of sockets) socket.destroy();
        tlsServer.close(() => front.close(() => resolve()));
      }),
  };
}
