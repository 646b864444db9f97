// The account API on the web host: the profile and its settings, the proxy key and the account's
// copies of provider keys. Every route here needs a valid access token.
import { json, noContent, nowIso, token } from './util.mjs';

export function defaultAccount() {
  return {
    user: {
      sub: 'standin-user-1',
      email: 'bjorn.tester@example.no',
      preferredUsername: 'bjorn',
      name: 'Bjørn Tester',
      roles: ['user'],
    },
    corvinaKey: token('ck_live_', 24),
    balance: 25,
    bonusRemainingUsd: 2.5,
    customerType: 'credit',
    createdAt: '2025-03-14T09:30:00Z',
    preferredCulture: 'nb-NO',
    preferredCurrency: 'NOK',
    theme: 'dark',
    apiSettings: {},
    providerKeys: new Map(), // provider -> record (the key itself is kept only as its prefix)
    modelPreferences: new Map(),
    usage: [],
  };
}

const keyPrefix = (key) => `${key.slice(0, Math.min(7, Math.max(0, key.length - 4)))}…`;

function providerKeyRecord(r) {
  return {
    provider: r.provider,
    keyPrefix: r.keyPrefix,
    active: r.active,
    lastTestedAt: r.lastTestedAt,
    lastTestStatus: r.lastTestStatus,
    balanceUsd: r.balanceUsd,
    balanceCheckedAt: r.balanceCheckedAt,
    balanceStatus: r.balanceStatus,
    createdAt: r.createdAt,
    updatedAt: r.updatedAt,
  };
}

export function profileOf(state) {
  const a = state.account;
  const u = state.user;
  const total = a.balance + a.bonusRemainingUsd;
  return {
    id: u.sub,
    email: u.email,
    name: u.name,
    displayName: u.name,
    createdAt: a.createdAt,
    credits: {
      balance: a.balance,
      bonusRemainingUsd: a.bonusRemainingUsd,
      totalAvailableUsd: total,
      usdToNokRate: 10.5,
      lowBalanceLevel: total <= 0 ? 'empty' : total < 1 ? 'critical' : total < 5 ? 'warn' : 'ok',
    },
    preferredCulture: a.preferredCulture,
    preferredCurrency: a.preferredCurrency,
    theme: a.theme,
    customerType: a.customerType,
    isAgent: false,
    ownAgentCode: null,
    agentApplicationStatus: 'none',
    enterpriseDiscountPct: null,
    firstPurchaseAt: null,
  };
}

// Answers the account route `path`, or null when it is not one of them.
export function accountRoute(state, req, url, body) {
  const path = url.pathname;
  const a = state.account;
  const method = req.method;

  if (path === '/api/me' && method === 'GET') return json(200, profileOf(state));
  if (path === '/api/account/corvina-key' && method === 'GET') {
    if (url.searchParams.get('issue') === 'true') a.corvinaKey = token('ck_live_', 24);
    return json(200, { corvinaKey: a.corvinaKey });
  }

  const settingRoutes = {
    '/api/me/theme': (b) => (a.theme = String(b?.theme ?? a.theme)),
    '/api/me/culture': (b) => (a.preferredCulture = String(b?.culture ?? b?.preferredCulture ?? a.preferredCulture)),
    '/api/me/currency': (b) => (a.preferredCurrency = String(b?.currency ?? b?.preferredCurrency ?? a.preferredCurrency)),
    '/api/me/api-settings': (b) => Object.assign(a.apiSettings, b ?? {}),
  };
  if (settingRoutes[path]) {
    if (method !== 'PUT') return json(405, { error: 'method_not_allowed' });
    settingRoutes[path](body);
    return json(200, { ok: true });
  }

  if (path === '/api/me/provider-keys') {
    if (method === 'GET') return json(200, { keys: [...a.providerKeys.values()].map(providerKeyRecord) });
    if (method === 'POST') {
      const provider = typeof body?.provider === 'string' ? body.provider : '';
      const key = typeof body?.key === 'string' ? body.key : '';
      if (!provider || !key) return json(400, { error: 'provider and key are required' });
      const now = nowIso();
      const record = {
        provider,
        keyPrefix: keyPrefix(key),
        active: true,
        lastTestedAt: null,
        lastTestStatus: null,
        balanceUsd: null,
        balanceCheckedAt: null,
        balanceStatus: null,
        createdAt: a.providerKeys.get(provider)?.createdAt ?? now,
        updatedAt: now,
      };
      a.providerKeys.set(provider, record);
      return json(201, providerKeyRecord(record));
    }
    return json(405, { error: 'method_not_allowed' });
  }
  const keyMatch = /^\/api\/me\/provider-keys\/([^/]+)(\/test)?$/.exec(path);
  if (keyMatch) {
    const provider = decodeURIComponent(keyMatch[1]);
    const record = a.providerKeys.get(provider);
    if (!record) return json(404, { error: 'not_found' });
    if (keyMatch[2]) {
      if (method !== 'POST') return json(405, { error: 'method_not_allowed' });
      record.lastTestedAt = nowIso();
      const ok = record.active && state.modes.refusedProviderKeyTest !== provider;
      record.lastTestStatus = ok ? 'ok' : 'failed';
      return json(200, { ok, status: ok ? 200 : 401, message: ok ? 'OK' : 'Key refused by provider', testedAt: record.lastTestedAt });
    }
    if (method === 'PUT') {
      if (typeof body?.key === 'string' && body.key) record.keyPrefix = keyPrefix(body.key);
      if (typeof body?.active === 'boolean') record.active = body.active;
      record.updatedAt = nowIso();
      return json(200, providerKeyRecord(record));
    }
    if (method === 'DELETE') {
      a.providerKeys.delete(provider);
      return noContent();
    }
    return json(405, { error: 'method_not_allowed' });
  }
  return null;
}
