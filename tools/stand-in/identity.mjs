// The identity service: the authorisation endpoint (PKCE, S256 only), the token endpoint with the
// code and refresh grants, and the desktop hand-off exchange.
import { createHmac } from 'node:crypto';
import { base64url, json, s256, text, token } from './util.mjs';

export const CLIENT_ID = 'kvx-desktop';
export const REDIRECT_URI = 'http://127.0.0.1:19847/callback';
const CODE_LIFETIME_MS = 120_000;
const SIGNING_KEY = 'stand-in identity signing key';

export function createIdentity(state) {
  const codes = new Map(); // code -> grant
  const access = new Map(); // access token -> { sub, expiresAt, family }
  const refresh = new Map(); // refresh token -> { sub, family, used, nonce }
  const families = new Map(); // family -> { revoked }
  const handoffs = new Map(); // hand-off code -> { used }
  let familyCounter = 0;

  function idToken(user, nonce, host) {
    const now = Math.floor(Date.now() / 1000);
    const variant = state.idTokenVariant;
    const claims = { iss: `https://${host}/`, aud: CLIENT_ID, iat: now, exp: now + state.tokenLifetimeSec };
    if (variant !== 'no-sub') claims.sub = user.sub;
    if (variant !== 'no-email') claims.email = user.email;
    claims.preferred_username = user.preferredUsername;
    claims.name = user.name;
    claims.roles = variant === 'roles-text' ? user.roles.join(' ') : [...user.roles];
    if (nonce) claims.nonce = nonce;
    const head = base64url(JSON.stringify({ alg: 'HS256', typ: 'JWT' }));
    const body = base64url(JSON.stringify(claims));
    const signature = createHmac('sha256', SIGNING_KEY).update(`${head}.${body}`).digest('base64url');
    return `${head}.${body}.${signature}`;
  }

  function issue(user, { family, nonce, host, withIdToken = true }) {
    const accessToken = token('at_');
    const refreshToken = token('rt_');
    access.set(accessToken, { sub: user.sub, expiresAt: Date.now() + state.tokenLifetimeSec * 1000, family });
    refresh.set(refreshToken, { sub: user.sub, family, used: false, nonce });
    const answer = {
      access_token: accessToken,
      token_type: 'Bearer',
      expires_in: state.tokenLifetimeSec,
      refresh_token: refreshToken,
      scope: 'openid profile email roles customer_info offline_access',
    };
    if (withIdToken) answer.id_token = idToken(user, nonce, host);
    return json(200, answer, { 'cache-control': 'no-store' });
  }

  const newFamily = () => {
    const id = ++familyCounter;
    families.set(id, { revoked: false });
    return id;
  };
  const revokeFamily = (family) => {
    const entry = families.get(family);
    if (entry) entry.revoked = true;
  };
  const invalidGrant = (description) => json(400, { error: 'invalid_grant', error_description: description });

  // The signed-in user of an access token, or the reason there is none.
  function userOfAccessToken(value) {
    if (!value) return { reason: 'missing' };
    const entry = access.get(value);
    if (!entry) return { reason: 'unknown' };
    if (families.get(entry.family)?.revoked) return { reason: 'revoked' };
    if (Date.now() >= entry.expiresAt) return { reason: 'expired' };
    return { user: state.user, sub: entry.sub };
  }

  function authorize(req, url) {
    const q = url.searchParams;
    const clientId = q.get('client_id');
    const redirectUri = q.get('redirect_uri');
    // Without a known client and its exact redirect, the error cannot be sent back anywhere safe.
    if (clientId !== CLIENT_ID) return text(400, 'unknown client_id');
    if (redirectUri !== REDIRECT_URI) return text(400, 'redirect_uri is not registered for this client');
    const back = (params) => {
      const target = new URL(redirectUri);
      for (const [k, v] of Object.entries(params)) if (v !== undefined && v !== null) target.searchParams.set(k, v);
      return { status: 302, headers: { location: target.href, 'cache-control': 'no-store' }, body: Buffer.alloc(0) };
    };
    const stateParam = q.get('state') ?? undefined;
    const iss = state.modes.authorizeIss ?? `https://${url.host}`;
    const fail = (error, description) =>
      back({ error, error_description: description, state: stateParam, iss });
    if (q.get('response_type') !== 'code') return fail('unsupported_response_type', 'only code is supported');
    if (q.get('code_challenge_method') !== 'S256') return fail('invalid_request', 'code_challenge_method must be S256');
    const challenge = q.get('code_challenge') ?? '';
    if (!/^[A-Za-z0-9_-]{43}$/.test(challenge)) return fail('invalid_request', 'code_challenge must be 43 base64url characters');
    if (!stateParam) return fail('invalid_request', 'state is required');
    if (state.modes.authorizeError) return fail(state.modes.authorizeError, state.modes.authorizeErrorDescription);
    const code = token('ac_');
    codes.set(code, {
      clientId,
      redirectUri,
      challenge,
      nonce: q.get('nonce') ?? undefined,
      expiresAt: Date.now() + CODE_LIFETIME_MS,
      used: false,
      family: null,
    });
    return back({ code, state: stateParam, iss });
  }

  function tokenEndpoint(req, form, url) {
    if (req.method !== 'POST') return json(405, { error: 'invalid_request', error_description: 'POST only' });
    if (!form || typeof form !== 'object') return json(400, { error: 'invalid_request', error_description: 'form body required' });
    if (form.client_id !== CLIENT_ID) return json(401, { error: 'invalid_client' });
    if (form.grant_type === 'authorization_code') {
      const grant = codes.get(form.code ?? '');
      if (!grant) return invalidGrant('unknown code');
      if (grant.used) {
        // A code presented twice: whatever it bought is withdrawn.
        if (grant.family) revokeFamily(grant.family);
        return invalidGrant('code already used');
      }
      grant.used = true;
      if (Date.now() > grant.expiresAt) return invalidGrant('code expired');
      if (form.redirect_uri !== grant.redirectUri) return invalidGrant('redirect_uri mismatch');
      if (!form.code_verifier || s256(form.code_verifier) !== grant.challenge) return invalidGrant('code_verifier mismatch');
      grant.family = newFamily();
      return issue(state.user, { family: grant.family, nonce: grant.nonce, host: url.host });
    }
    if (form.grant_type === 'refresh_token') {
      const entry = refresh.get(form.refresh_token ?? '');
      if (!entry) return invalidGrant('unknown refresh token');
      if (families.get(entry.family)?.revoked) return invalidGrant('refresh token revoked');
      if (entry.used) {
        // Reuse of a rotated token means it leaked: end the whole chain.
        revokeFamily(entry.family);
        return invalidGrant('refresh token reused');
      }
      entry.used = true;
      return issue(state.user, { family: entry.family, nonce: entry.nonce, host: url.host });
    }
    return json(400, { error: 'unsupported_grant_type' });
  }

  function tokenExchange(req, body, url) {
    if (req.method !== 'POST') return json(405, { error: 'invalid_request' });
    const code = body && typeof body.code === 'string' ? body.code : '';
    const entry = handoffs.get(code);
    if (!entry || entry.used) return invalidGrant(entry ? 'code already used' : 'unknown code');
    entry.used = true;
    return issue(state.user, { family: newFamily(), host: url.host });
  }

  return {
    authorize,
    tokenEndpoint,
    tokenExchange,
    userOfAccessToken,
    mintHandoff() {
      const code = token('ho_', 24);
      handoffs.set(code, { used: false });
      return code;
    },
  };
}
