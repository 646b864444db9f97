// The account API on the web host: the profile and its settings, the proxy key and the account's
// copies of provider keys. Every route here needs a valid access token.
import { CATALOG } from './public.mjs';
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
    // A customer who has bought credits once: 0.50 USD of the signup bonus is left, the rest of the
    // balance is purchased (and refundable).
    balance: 25,
    bonusRemainingUsd: 0.5,
    firstPurchaseAt: '2025-03-15T12:00:00Z',
    customerType: 'credit',
    createdAt: '2025-03-14T09:30:00Z',
    preferredCulture: 'nb-NO',
    preferredCurrency: 'NOK',
    theme: 'dark',
    apiSettings: {},
    providerKeys: new Map(), // provider -> record (the key itself is kept only as its prefix)
    modelPreferences: new Map(), // model id -> preference (snake_case, as it travels)
    usage: [],
    apiMode: 'corvina-credits',
    profileExtra: {}, // further /api/me fields a test sets (agent, enterprise discount, …)
    useProxy: true,
    autotopup: { enabled: false, triggerUsd: 5, lastPurchaseUsd: 25 },
    notificationPreferences: { emailWarn: true, emailCritical: true, emailEmpty: true, emailBonusHalfBurned: true },
    conversations: new Map(), // id -> { id, title, autoTitled, createdAtUtc, updatedAtUtc, isDeleted, seq, messages: Map }
    seq: 0,
    checkouts: [],
    refunds: [],
    arrearsUsd: 0,
    suspended: false,
    inCollections: false,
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
  // The balance includes the bonus still unspent; only the rest is refundable.
  const total = a.balance;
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
    preferredTheme: a.theme,
    apiMode: a.apiMode,
    useProxy: a.useProxy,
    customerType: a.customerType,
    isAgent: false,
    ownAgentCode: null,
    agentApplicationStatus: 'none',
    enterpriseDiscountPct: null,
    firstPurchaseAt: a.firstPurchaseAt,
    ...a.profileExtra,
  };
}

// Answers the account route `path`, or null when it is not one of them.
export function accountRoute(state, req, url, body) {
  const path = url.pathname;
  const a = state.account;
  const method = req.method;

  if (path === '/api/me' && method === 'GET') return json(200, profileOf(state));
  if ((path === '/api/account/corvina-key' || path === '/api/me/corvina-key') && method === 'GET') {
    if (url.searchParams.get('issue') === 'true') a.corvinaKey = token('ck_live_', 24);
    return json(200, { corvinaKey: a.corvinaKey });
  }

  const settingRoutes = {
    '/api/me/theme': (b) => (a.theme = String(b?.theme ?? a.theme)),
    '/api/me/culture': (b) => (a.preferredCulture = String(b?.culture ?? b?.preferredCulture ?? a.preferredCulture)),
    '/api/me/currency': (b) => (a.preferredCurrency = String(b?.currency ?? b?.preferredCurrency ?? a.preferredCurrency)),
    '/api/me/api-settings': (b) => {
      if (b?.apiMode === 'corvina-credits' || b?.apiMode === 'own-key') a.apiMode = b.apiMode;
      if (typeof b?.useProxy === 'boolean') a.useProxy = b.useProxy;
      Object.assign(a.apiSettings, b ?? {});
    },
  };
  if (settingRoutes[path] && method === 'PUT') {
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
      record.lastTestStatus = ok ? 'ok' : 'invalid';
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
  return moreRoutes(state, req, url, body);
}

const round = (n) => Number(n.toFixed(8));
const dayOf = (iso) => iso.slice(0, 10);

// The account's models with whether this user may use them now.
function allowedModels(state) {
  const a = state.account;
  const providers = new Map(CATALOG.providers.map((p) => [p.id, p]));
  const models = state.catalog.models.map((m, i) => {
    let reason = null;
    if (m.is_deprecated) reason = 'deprecated';
    else if (a.customerType === 'api' && m.provider_id !== 'corvina' && !a.providerKeys.get(m.provider_id)?.active) reason = 'no_provider_key';
    else if (a.customerType === 'api' && m.provider_id === 'corvina') reason = 'not_allowed_for_customer_type';
    const p = providers.get(m.provider_id);
    return {
      id: m.id,
      provider_id: m.provider_id,
      provider_name: p?.display_name ?? m.provider_id,
      provider_type: m.provider_id === 'corvina' ? 'proxy' : 'llm',
      display_name: m.display_name,
      description: `${m.display_name} (${m.tier})`,
      input_price_per_1k_usd: m.input_price_per_1k_usd,
      output_price_per_1k_usd: m.output_price_per_1k_usd,
      max_context_tokens: m.max_context_tokens,
      max_output_tokens: m.max_output_tokens,
      tier: m.tier,
      supports_streaming: true,
      supports_vision: m.categories.includes('reasoning'),
      supports_tool_use: m.provider_id !== 'mistral',
      sort_order: i,
      available_for_user: reason === null,
      unavailable_reason: reason,
      is_deprecated: m.is_deprecated,
    };
  });
  return {
    models,
    filtered_by: 'customer_type',
    customer_type: a.customerType,
    use_proxy: a.useProxy,
    app: 'kvx',
    fetched_at: nowIso(),
  };
}

// The signup bonus of the account's customer type, as much of it as the profile says is left.
function bonusGrant(a) {
  const granted = a.customerType === 'api' ? BILLING_SETTINGS.signup_bonus_api_usd : BILLING_SETTINGS.signup_bonus_credit_usd;
  const remaining = a.bonusRemainingUsd;
  return { bonus_type: a.customerType, granted_usd: granted, consumed_usd: round(Math.max(0, granted - remaining)), remaining_usd: remaining, fully_consumed: remaining <= 0 };
}

// A checkout session paid on its page: the balance grows, and the account has bought credits.
export function payCheckout(a, session) {
  if (session.paid) return;
  session.paid = true;
  a.balance = round(a.balance + session.amount);
  a.firstPurchaseAt ??= nowIso();
  a.autotopup.lastPurchaseUsd = session.amount;
}

const BILLING_SETTINGS = {
  tamrik_margin_pct: 0,
  savings_share_tamrik: 0.4,
  savings_share_customer: 0.6,
  min_balance_for_request: 0.01,
  signup_bonus_credit_usd: 1,
  signup_bonus_api_usd: 10,
  credit_bonus_max_per_call_usd: 0.25,
  min_credit_purchase_usd: 5,
  autotopup_trigger_usd: 5,
  autotopup_amount_usd: 15,
  new_account_age_days: 30,
  new_account_suspend_usd: 10,
  new_account_suspend_days: 14,
  est_account_suspend_usd: 50,
  est_account_suspend_days: 30,
  est_account_collect_usd: 100,
  est_account_collect_days: 60,
  audit_log_retention_years: 5,
  balance_critical_threshold_usd: 1,
  balance_warn_threshold_usd: 5,
};

// The usage history in the window [from, to] (dates, inclusive), grouped by day or month.
function usageHistory(state, url) {
  const q = url.searchParams;
  const from = q.get('from') ?? '0000-01-01';
  const to = q.get('to') ?? '9999-12-31';
  const limit = Math.max(0, Number(q.get('limit') ?? 100) || 100);
  const period = q.get('period') === 'month' ? 'month' : 'day';
  const rows = state.account.usage.filter((u) => dayOf(u.at) >= from && dayOf(u.at) <= to);
  const entries = rows.map((u) => ({
    timestamp: u.at,
    provider: 'corvina',
    model: u.model,
    tokens_input_sent: u.compressed,
    tokens_output: u.completion,
    tokens_input_saved: u.original - u.compressed,
    customer_charge_usd: u.charge,
    gross_savings_usd: u.gross,
    customer_savings_usd: u.customerSavings,
    tamrik_profit_usd: u.makerShare,
    balance_after_usd: u.balanceAfter,
  }));
  const groups = new Map();
  for (const [i, e] of entries.entries()) {
    const key = period === 'month' ? `${e.timestamp.slice(0, 7)}-01` : dayOf(e.timestamp);
    const g = groups.get(key) ?? { date: key, customer_charge_usd: 0, gross_savings_usd: 0, customer_savings_usd: 0, tamrik_profit_usd: 0, request_count: 0, tokens_used: 0 };
    g.customer_charge_usd = round(g.customer_charge_usd + e.customer_charge_usd);
    g.gross_savings_usd = round(g.gross_savings_usd + e.gross_savings_usd);
    g.customer_savings_usd = round(g.customer_savings_usd + e.customer_savings_usd);
    g.tamrik_profit_usd = round(g.tamrik_profit_usd + e.tamrik_profit_usd);
    g.request_count += 1;
    g.tokens_used += e.tokens_input_sent + e.tokens_output;
    groups.set(key, g);
    void i;
  }
  const sum = (k) => round(entries.reduce((n, e) => n + e[k], 0));
  const tokensUsed = entries.reduce((n, e) => n + e.tokens_input_sent + e.tokens_output, 0);
  const totalSpent = sum('customer_charge_usd');
  const totalSavings = sum('gross_savings_usd');
  const customer = sum('customer_savings_usd');
  const maker = sum('tamrik_profit_usd');
  const sumDrift = round(customer + maker - totalSavings);
  return {
    entries: entries.slice(-limit).reverse(),
    periods: [...groups.values()],
    summary: {
      total_spent_usd: totalSpent,
      total_savings_usd: totalSavings,
      total_customer_savings_usd: customer,
      total_tamrik_profit_usd: maker,
      total_tokens_saved: entries.reduce((n, e) => n + e.tokens_input_saved, 0),
      total_tokens_used: tokensUsed,
      total_requests: entries.length,
      total_savings_pct: totalSpent + totalSavings > 0 ? round((totalSavings / (totalSpent + totalSavings)) * 100) : 0,
      total_energy_kwh: round(tokensUsed / 1000000),
      total_co2_kg: round(tokensUsed / 1388889),
      total_water_liters: round(tokensUsed / 217000),
      total_gpu_hours: round(tokensUsed / 714286),
      total_datacenter_area_m2: round((tokensUsed / 1000000) * 0.00000625),
      _integrity: { sum_drift_usd: sumDrift, sum_ok: Math.abs(sumDrift) < 0.00001, tokens_ok: true },
    },
  };
}

// Conversations and messages of the cloud copy, each record stamped with the account's next sequence number.
function conversationRoute(state, req, url, body) {
  const a = state.account;
  const path = url.pathname;
  const since = Number(url.searchParams.get('sinceSeq') ?? 0) || 0;
  if (path === '/api/ai/conversations') {
    if (req.method === 'GET') {
      const items = [...a.conversations.values()].filter((c) => c.seq > since).sort((x, y) => x.seq - y.seq);
      return json(200, { items: items.map(({ messages: _messages, ...c }) => c) });
    }
    if (req.method === 'POST') {
      if (typeof body?.id !== 'string' || !body.id) return json(400, { error: 'id is required' });
      const existing = a.conversations.get(body.id);
      const now = nowIso();
      const c = existing ?? { id: body.id, createdAtUtc: now, messages: new Map() };
      Object.assign(c, { title: String(body.title ?? ''), autoTitled: true, updatedAtUtc: now, isDeleted: false, seq: ++a.seq });
      a.conversations.set(c.id, c);
      return json(existing ? 200 : 201, { id: c.id, seq: c.seq });
    }
    return json(405, { error: 'method_not_allowed' });
  }
  const m = /^\/api\/ai\/conversations\/([^/]+)(\/messages)?$/.exec(path);
  if (!m) return null;
  const c = a.conversations.get(decodeURIComponent(m[1]));
  if (!m[2]) {
    if (!c) return json(404, { error: 'not_found' });
    if (req.method === 'PATCH') {
      if (typeof body?.title === 'string') c.title = body.title;
      if (typeof body?.autoTitled === 'boolean') c.autoTitled = body.autoTitled;
      c.updatedAtUtc = nowIso();
      c.seq = ++a.seq;
      return json(200, { id: c.id, seq: c.seq });
    }
    if (req.method === 'DELETE') {
      c.isDeleted = true;
      c.seq = ++a.seq;
      return noContent();
    }
    return json(405, { error: 'method_not_allowed' });
  }
  if (!c) return json(404, { error: 'not_found' });
  if (req.method === 'GET') {
    const items = [...c.messages.values()].filter((x) => x.seq > since).sort((x, y) => x.seq - y.seq);
    return json(200, { items });
  }
  if (req.method === 'POST') {
    const list = Array.isArray(body?.messages) ? body.messages : [];
    for (const msg of list) {
      if (typeof msg?.id !== 'string' || !msg.id) return json(400, { error: 'each message needs an id' });
      c.messages.set(msg.id, { id: msg.id, role: msg.role, content: String(msg.content ?? ''), ts: msg.ts ?? nowIso(), seq: ++a.seq });
    }
    c.updatedAtUtc = nowIso();
    return json(201, { count: list.length });
  }
  return json(405, { error: 'method_not_allowed' });
}

// The one file part of a multipart/form-data body, or null.
function multipartFile(req, raw) {
  const type = String(req.headers['content-type'] ?? '');
  const b = /boundary=(?:"([^"]+)"|([^;]+))/i.exec(type);
  if (!/^multipart\/form-data/i.test(type) || !b) return null;
  const boundary = Buffer.from(`--${b[1] ?? b[2]}`);
  const start = raw.indexOf(boundary);
  if (start < 0) return null;
  const headEnd = raw.indexOf('\r\n\r\n', start);
  const next = raw.indexOf(Buffer.concat([Buffer.from('\r\n'), boundary]), headEnd);
  if (headEnd < 0 || next < 0) return null;
  const head = raw.subarray(start + boundary.length, headEnd).toString('utf8');
  const name = /name="((?:[^"\\]|\\.)*)"/.exec(head)?.[1];
  const filename = /filename="((?:[^"\\]|\\.)*)"/.exec(head)?.[1]?.replace(/\\(.)/g, '$1');
  return { name, filename, data: raw.subarray(headEnd + 4, next) };
}

function attachment(req, raw) {
  const part = multipartFile(req, raw);
  if (!part || part.name !== 'file') return json(400, { kind: 'error', text: 'expected one form part named "file"' });
  const lower = (part.filename ?? '').toLowerCase();
  if (/\.(png|jpe?g|gif|webp)$/.test(lower)) return json(200, { kind: 'image', text: `[image ${part.filename}, ${part.data.length} bytes]` });
  if (/\.(txt|md|csv|json)$/.test(lower) || !part.data.includes(0)) {
    const text = part.data.toString('utf8');
    return json(200, { kind: 'text', text });
  }
  return json(200, { kind: 'error', text: `cannot read ${part.filename}` });
}

function moreRoutes(state, req, url, body) {
  const a = state.account;
  const path = url.pathname;
  const method = req.method;
  const get = method === 'GET';

  if (path === '/api/me/allowed-models' && get) return json(200, allowedModels(state));
  if (path === '/api/me/model-preferences') {
    if (get) return json(200, { preferences: [...a.modelPreferences.values()] });
    if (method === 'PUT') {
      const list = Array.isArray(body?.preferences) ? body.preferences : null;
      if (!list) return json(400, { error: 'preferences must be a list' });
      // Upsert by model id: models left out of the list keep their stored preference.
      for (const p of list) {
        const id = typeof p?.model_id === 'string' ? p.model_id : typeof p?.modelId === 'string' ? p.modelId : '';
        if (!id) continue;
        const stored = a.modelPreferences.get(id) ?? { model_id: id, is_hidden: false, is_favorite: false, sort_order: null, last_used_utc: null };
        if (typeof p.is_hidden === 'boolean') stored.is_hidden = p.is_hidden;
        if (typeof p.is_favorite === 'boolean') stored.is_favorite = p.is_favorite;
        if (typeof p.sort_order === 'number' || p.sort_order === null) stored.sort_order = p.sort_order;
        a.modelPreferences.set(id, stored);
      }
      return noContent();
    }
    return json(405, { error: 'method_not_allowed' });
  }
  if (path === '/api/me/model-preferences/touch' && method === 'POST') {
    const id = typeof body?.model_id === 'string' ? body.model_id : '';
    if (!id) return json(400, { error: 'model_id is required' });
    const stored = a.modelPreferences.get(id) ?? { model_id: id, is_hidden: false, is_favorite: false, sort_order: null, last_used_utc: null };
    stored.last_used_utc = nowIso();
    a.modelPreferences.set(id, stored);
    return noContent();
  }
  if ((path === '/api/me/billing-settings' || path === '/api/billing/settings') && get)
    return json(200, { ...BILLING_SETTINGS, customer_type: a.customerType });
  if (path === '/api/me/customer-type') {
    if (get) return json(200, { customer_type: a.customerType });
    if (method === 'PUT') {
      const t = body?.customer_type;
      if (t !== 'api' && t !== 'credit') return json(400, { error: 'customer_type must be api or credit' });
      a.customerType = t;
      return json(200, { customer_type: t });
    }
  }
  if (path === '/api/me/account-status' && get) {
    const ageDays = Math.floor((Date.now() - Date.parse(a.createdAt)) / 86400000);
    return json(200, {
      account_age_days: ageDays,
      arrears_usd: a.arrearsUsd,
      suspended: a.suspended,
      in_collections: a.inCollections,
      bonus_grants: [bonusGrant(a)],
    });
  }
  if (path === '/api/me/autotopup') {
    if (get) return json(200, { enabled: a.autotopup.enabled, trigger_usd: a.autotopup.triggerUsd, last_purchase_usd: a.autotopup.lastPurchaseUsd });
    if (method === 'PUT') {
      if (typeof body?.enabled !== 'boolean') return json(400, { error: 'invalid_request', message: 'enabled must be a boolean' });
      if (body.enabled && a.autotopup.lastPurchaseUsd === null)
        return json(400, { error: 'no_prior_purchase', message: 'Buy credits once before turning on automatic top-up.' });
      a.autotopup.enabled = body.enabled;
      return json(200, { enabled: a.autotopup.enabled, trigger_usd: a.autotopup.triggerUsd, last_purchase_usd: a.autotopup.lastPurchaseUsd });
    }
  }
  if (path === '/api/me/plan' && get) return json(200, { plan_code: 'team', plan_name: 'Team', employee_count: 3, company_name: 'Fjordtest AS' });
  if (path === '/api/me/employees' && get)
    return json(200, {
      employees: [
        { name: a.user.name, email: a.user.email, role: 'Owner', active: true },
        { name: 'Åse Nilsen', email: 'ase.nilsen@example.no', role: 'Member', active: true },
        { name: 'Ola Berg', email: 'ola.berg@example.no', role: 'Member', active: false },
      ],
    });
  if (path === '/api/me/api-keys-summary' && get) {
    const count = [...a.providerKeys.values()].filter((k) => k.active).length + 1;
    return json(200, { count, total: count, active_count: count });
  }
  if (path === '/api/me/notification-preferences') {
    if (get) return json(200, a.notificationPreferences);
    if (method === 'PUT') {
      const keys = Object.keys(a.notificationPreferences);
      if (!keys.every((k) => typeof body?.[k] === 'boolean')) return json(400, { error: 'four booleans are required' });
      for (const k of keys) a.notificationPreferences[k] = body[k];
      return json(200, a.notificationPreferences);
    }
  }
  if ((path === '/api/me/credits' || path === '/api/account/balance') && get) {
    const p = profileOf(state).credits;
    return json(200, { ...p, balance_usd: p.balance });
  }
  if (path === '/api/me/api-settings' && get) return json(200, { apiMode: a.apiMode, useProxy: a.useProxy });
  if (path === '/api/me/theme' && get) return json(200, { theme: a.theme });
  if (path === '/api/account/preferences' && get)
    return json(200, { preferredCulture: a.preferredCulture, preferredCurrency: a.preferredCurrency, theme: a.theme });
  if (path === '/api/checkout/create' && method === 'POST') {
    const amount = body?.amount_usd;
    if (typeof amount !== 'number' || !Number.isFinite(amount)) return text400('amount_usd must be a number');
    if (amount < BILLING_SETTINGS.min_credit_purchase_usd) return text400(`Minimum purchase is ${BILLING_SETTINGS.min_credit_purchase_usd} USD`);
    const id = token('cs_test_', 12);
    a.checkouts.push({ id, amount });
    return json(200, { url: `https://${url.host}/checkout/${id}`, session_url: `https://${url.host}/checkout/${id}`, session_id: id });
  }
  if (path === '/api/refund/request' && method === 'POST') {
    const refundable = round(Math.max(0, a.balance - a.bonusRemainingUsd));
    const asked = typeof body?.amount_usd === 'number' ? Math.min(body.amount_usd, refundable) : refundable;
    if (asked <= 0) return json(409, { error: 'nothing_refundable' });
    a.balance = round(a.balance - asked);
    const id = token('re_', 12);
    a.refunds.push({ id, amount: asked });
    return json(200, { amount_usd: asked, refund_id: id });
  }
  if (path === '/api/usage/history' && get) return json(200, usageHistory(state, url));
  const conversation = conversationRoute(state, req, url, body);
  if (conversation) return conversation;
  if (path === '/api/ai/attachments' && method === 'POST') return attachment(req, req.rawBody);
  return null;
}

const text400 = (message) => ({ status: 400, headers: { 'content-type': 'text/plain; charset=utf-8' }, body: Buffer.from(message) });
