// The maker's proxy on the API host and the providers' own chat endpoints, both answered by the
// deterministic responder. The proxy keeps a memory per session label (else per key) and reports
// its figures in X-Corvina- response headers.
import { approxTokens, contentText, respond } from './responder.mjs';
import { bearer, json, rng } from './util.mjs';

const PROXY_MODEL = 'corvina-standin-1';

// Splits `text` into deltas of one to six characters (whole code points).
function deltas(textValue, random) {
  const chars = [...textValue];
  const out = [];
  for (let i = 0; i < chars.length; ) {
    const n = 1 + Math.floor(random() * 6);
    out.push(chars.slice(i, i + n).join(''));
    i += n;
  }
  return out;
}

// Cuts `bytes` at random byte offsets, and always inside the first multi-byte UTF-8 sequence and
// then inside about half of the others, so pieces end inside SSE lines and inside characters.
export function randomPieces(bytes, random, maxPiece = 48) {
  const cuts = new Set();
  let firstDone = false;
  for (let i = 0; i < bytes.length; i++) {
    if (bytes[i] >= 0xc0 && (!firstDone || random() < 0.5)) {
      cuts.add(i + 1);
      firstDone = true;
    }
  }
  for (let i = 0; i < bytes.length; ) {
    i += 1 + Math.floor(random() * maxPiece);
    if (i < bytes.length) cuts.add(i);
  }
  const sorted = [...cuts].sort((a, b) => a - b);
  const pieces = [];
  let start = 0;
  for (const cut of sorted) {
    pieces.push(bytes.subarray(start, cut));
    start = cut;
  }
  pieces.push(bytes.subarray(start));
  return pieces.filter((p) => p.length);
}

function sseOpenAi(id, model, reply, usage, random) {
  const created = Math.floor(Date.now() / 1000);
  const chunk = (delta, finish = null, extra = {}) =>
    `data: ${JSON.stringify({ id, object: 'chat.completion.chunk', created, model, choices: [{ index: 0, delta, finish_reason: finish }], ...extra })}\n\n`;
  let out = chunk({ role: 'assistant', content: '' });
  for (const piece of deltas(reply, random)) out += chunk({ content: piece });
  out += chunk({}, 'stop', { usage });
  out += 'data: [DONE]\n\n';
  return Buffer.from(out, 'utf8');
}

function completionOpenAi(id, model, reply, usage, extra = {}) {
  return {
    id,
    object: 'chat.completion',
    created: Math.floor(Date.now() / 1000),
    model,
    choices: [{ index: 0, message: { role: 'assistant', content: reply }, finish_reason: 'stop' }],
    usage,
    ...extra,
  };
}

function sseAnthropic(id, model, reply, usage, random) {
  const ev = (name, data) => `event: ${name}\ndata: ${JSON.stringify(data)}\n\n`;
  let out = ev('message_start', {
    type: 'message_start',
    message: { id, type: 'message', role: 'assistant', model, content: [], usage: { input_tokens: usage.prompt_tokens, output_tokens: 0 } },
  });
  out += ev('content_block_start', { type: 'content_block_start', index: 0, content_block: { type: 'text', text: '' } });
  for (const piece of deltas(reply, random))
    out += ev('content_block_delta', { type: 'content_block_delta', index: 0, delta: { type: 'text_delta', text: piece } });
  out += ev('content_block_stop', { type: 'content_block_stop', index: 0 });
  out += ev('message_delta', { type: 'message_delta', delta: { stop_reason: 'end_turn' }, usage: { output_tokens: usage.completion_tokens } });
  out += ev('message_stop', { type: 'message_stop' });
  return Buffer.from(out, 'utf8');
}

const streamOf = (bytes, random, headers) => ({
  status: 200,
  headers: { 'content-type': 'text/event-stream; charset=utf-8', 'cache-control': 'no-cache', ...headers },
  pieces: randomPieces(bytes, random),
});

const round = (n, digits = 6) => Number(n.toFixed(digits));

export function createProxy(state) {
  const memories = new Map(); // memory label -> [{ text, turn }]
  let counter = 0;

  function memoryFor(label) {
    const key = state.modes.leakingMemory ? '*shared*' : label;
    if (!memories.has(key)) memories.set(key, []);
    return memories.get(key);
  }

  // Who is calling: the proxy key with the access token, or the proxy key alone as the bearer.
  function authenticate(headers, identity) {
    const key = headers['x-corvina-key'];
    const bearerValue = bearer(headers);
    const account = state.account;
    if (typeof key === 'string' && key) {
      if (key !== account.corvinaKey) return { error: 'invalid_corvina_key', scheme: 'key+bearer' };
      const who = identity.userOfAccessToken(bearerValue);
      if (!who.user) return { error: `token_${who.reason}`, scheme: 'key+bearer' };
      return { scheme: 'key+bearer', key };
    }
    if (bearerValue && bearerValue === account.corvinaKey) return { scheme: 'legacy-key', key: bearerValue };
    return { error: bearerValue ? 'invalid_corvina_key' : 'missing_credentials', scheme: bearerValue ? 'legacy-key' : 'none' };
  }

  function metricHeaders({ original, compressed, recalled, memory, bill, bypassed, firstTurn, requestId }) {
    const m = state.modes;
    const saved = original - compressed;
    const ratio = original > 0 ? saved / original : 0;
    const memoryBytes = memory.reduce((n, r) => n + Buffer.byteLength(r.text), 0);
    // KESTREL's state levels off after a few turns; with unbounded growth it grows with every turn.
    const bounded = !m.unboundedGrowth;
    const oracle = bounded ? Math.min(memory.length, 8) : memory.length * 3;
    const pinned = bounded ? Math.min(Math.ceil(memory.length / 4), 3) : memory.length;
    const memoryKb = bounded ? 16 + Math.min(memory.length, 8) : Math.ceil((memoryBytes * 4) / 1024) + memory.length * 2;
    const h = {};
    const old = m.oldHeaderNames;
    h[old ? 'x-corvina-tokens-original' : 'x-corvina-original-tokens'] = String(original);
    h[old ? 'x-corvina-tokens-compressed' : 'x-corvina-compressed-tokens'] = String(compressed);
    h['x-corvina-tokens-saved'] = String(saved);
    h['x-corvina-tokens-saved-customer'] = String(Math.round(saved * bill.customerShare));
    h['x-corvina-tokens-saved-tamrik'] = String(saved - Math.round(saved * bill.customerShare));
    h['x-corvina-compression-ratio'] = String(m.percentRatios ? round(ratio * 100, 2) : round(ratio, 4));
    h[old ? 'x-corvina-memories-recalled' : 'x-corvina-recall-count'] = String(recalled.length);
    if (recalled.length) {
      h['x-corvina-recall-keywords'] = [...new Set(recalled.flatMap((r) => r.keywords))].join(', ');
      const sources = recalled.map((r) => ({ snippet: r.text, turnNumber: r.turn, score: 0.9 }));
      h['x-corvina-recall-sources'] = Buffer.from(JSON.stringify(sources), 'utf8').toString('base64');
    }
    // The older names carry the same figures; the -Usd names are the newer ones.
    const money = (name, value) => (h[old ? name : `${name}-usd`] = String(round(value, 8)));
    money('x-corvina-cost-basis-listprice', bill.listprice);
    money('x-corvina-gross-savings', bill.gross);
    h[old ? 'x-corvina-savings-to-customer' : 'x-corvina-customer-savings-usd'] = String(round(bill.customerSavings, 8));
    money('x-corvina-customer-charge', bill.charge);
    money('x-corvina-tamrik-profit', bill.makerShare);
    h['x-corvina-tier'] = 'standard';
    h['x-corvina-customer-type'] = bill.customerType;
    h['x-corvina-mode'] = bypassed ? 'passthrough' : firstTurn ? 'first-turn' : 'normal';
    h['x-corvina-balance-after'] = String(round(state.account.balance, 8));
    h['x-corvina-balance-estimated'] = 'false';
    h['x-corvina-memory-usage'] = String(memoryBytes);
    h['x-corvina-kestrel-oracle-size'] = String(oracle);
    h['x-corvina-kestrel-pinned-facts'] = String(pinned);
    h['x-corvina-kestrel-memory-kb'] = String(memoryKb);
    h['x-corvina-kestrel-latency-ms'] = '3';
    h['x-corvina-qvs-confidence'] = recalled.length ? '88' : '72';
    h['x-corvina-qvs-level'] = recalled.length ? 'high' : 'medium';
    h['x-corvina-qvs-source-count'] = String(recalled.length);
    h['x-corvina-qvs-data-source'] = recalled.length ? 'mixed' : 'training-data';
    if (m.noTelemetry) for (const name of Object.keys(h)) delete h[name];
    if (!m.missingRequestId) h[old ? 'x-request-id' : 'x-corvina-request-id'] = requestId;
    return h;
  }

  // The bill of one answer: the list price of the prompt as sent, what compression saved, the
  // customer's and the maker's share of that saving, and the charge.
  function billOf(original, compressed, completion, customerType) {
    const m = state.modes;
    const [customerShare, makerRate] = m.split5446 ? [0.54, 0.46] : [0.6, 0.4];
    const perToken = 2 / 1_000_000;
    const listprice = (original + completion) * perToken;
    const compressedCost = (compressed + completion) * perToken;
    const gross = listprice - compressedCost;
    const customerSavings = gross * customerShare;
    // Billing drift: the maker's share no longer adds up with the customer's to the gross saving.
    const makerShare = gross * makerRate + (m.billingDrift ? 0.001 : 0);
    // An own-key customer pays the provider directly and the service only its share of the saving.
    const charge = customerType === 'api' ? makerShare : compressedCost + makerShare;
    return { listprice, gross, customerSavings, makerShare, charge, customerShare, customerType };
  }

  function proxyChat(req, body) {
    const identity = state.identity;
    const who = authenticate(req.headers, identity);
    const entry = req.logEntry;
    entry.proxyAuth = who.scheme;
    if (who.error) {
      entry.proxyAuthError = who.error;
      const message = who.error === 'invalid_corvina_key' ? 'invalid_corvina_key: Invalid CORVINA API key' : who.error;
      return json(401, { error: { message, type: 'authentication_error', code: who.error } });
    }
    if (!body || !Array.isArray(body.messages)) return json(400, { error: { message: 'messages is required', type: 'invalid_request_error' } });
    if (state.account.balance <= 0) return json(402, { error: { message: 'insufficient_credits', type: 'payment_required' } });
    const header = (name) => (typeof req.headers[name] === 'string' ? req.headers[name] : null);
    const session = header('x-corvina-session');
    const bypassAsked = String(header('x-corvina-bypass') ?? '').trim().toLowerCase() === 'true';
    const bypassed = bypassAsked && !state.modes.ignoreBypass;
    const customerType = header('x-payment-method') === 'own-key' || state.account.customerType === 'api' ? 'api' : 'credit';
    entry.proxy = {
      clientId: header('x-client-id'),
      paymentMethod: header('x-payment-method'),
      preserveSystem: header('x-corvina-preserve-system'),
      bypass: bypassAsked,
      session,
    };
    // A session label keeps one conversation's memory apart from the key's others.
    const memory = memoryFor(session ? `key:${who.key}|session:${session}` : `key:${who.key}`);

    const systemTokens = body.messages.filter((m) => m?.role === 'system').reduce((n, m) => n + approxTokens(contentText(m)), 0);
    const original = body.messages.reduce((n, m) => n + approxTokens(contentText(m)), 0);
    const userMessages = body.messages.filter((m) => m?.role === 'user');
    const last = contentText(userMessages.at(-1));
    const { reply, recalled } = respond(body.messages, memory, { forget: state.modes.forgetfulResponder });
    const history = original - approxTokens(last) - systemTokens;
    let compressed;
    if (bypassed) compressed = original;
    else if (state.modes.lowCompression) compressed = Math.ceil(original * 0.92);
    else {
      // The system prompt is condensed, the new message kept, and the history replaced by what the
      // memory recalls: bounded, unless growth is asked for.
      const historyPart = Math.ceil(history * 0.15);
      compressed = Math.ceil(systemTokens * 0.5) + approxTokens(last) + (state.modes.unboundedGrowth ? historyPart * 4 : Math.min(historyPart, 48));
    }
    compressed = Math.min(compressed, original);
    const completion = approxTokens(reply);
    const bill = billOf(original, compressed, completion, customerType);
    state.account.balance = round(state.account.balance - bill.charge, 8);
    state.account.usage.push({
      at: new Date().toISOString(),
      model: body.model || PROXY_MODEL,
      original,
      compressed,
      completion,
      charge: round(bill.charge, 8),
      listprice: round(bill.listprice, 8),
      gross: round(bill.gross, 8),
      customerSavings: round(bill.customerSavings, 8),
      makerShare: round(bill.makerShare, 8),
      balanceAfter: state.account.balance,
    });
    if (last && !memory.some((r) => r.text === last)) memory.push({ text: last, turn: memory.length + 1 });

    const requestId = `req_${++counter}`;
    const headers = metricHeaders({ original, compressed, recalled, memory, bill, bypassed, firstTurn: userMessages.length === 1, requestId });
    if (bypassAsked && bypassed) headers['x-corvina-bypassed'] = 'true';
    const usage = { prompt_tokens: compressed, completion_tokens: completion, total_tokens: compressed + completion };
    const model = body.model || PROXY_MODEL;
    if (body.stream) return streamOf(sseOpenAi(`chatcmpl-${requestId}`, model, reply, usage, rng(state.seed + counter)), rng(state.seed * 31 + counter), headers);
    const qvs = { confidence: { score: recalled.length ? 88 : 72, level: recalled.length ? 'high' : 'medium' }, sources: [] };
    return json(200, completionOpenAi(`chatcmpl-${requestId}`, model, reply, usage, { _qvs: qvs }), headers);
  }

  // A provider's own endpoint: any key is accepted except the one the tests mark as refused.
  function providerChat(req, body, kind) {
    const key = kind === 'anthropic-messages' ? req.headers['x-api-key'] : bearer(req.headers);
    if (!key || key === state.modes.refusedProviderKey)
      return json(401, { error: { message: 'Incorrect API key provided', type: 'authentication_error' } });
    if (kind === 'anthropic-messages' && !req.headers['anthropic-version'])
      return json(400, { type: 'error', error: { type: 'invalid_request_error', message: 'anthropic-version header is required' } });
    if (!body || !Array.isArray(body.messages)) return json(400, { error: { message: 'messages is required' } });
    const { reply } = respond(body.messages, []);
    const prompt = body.messages.reduce((n, m) => n + approxTokens(contentText(m)), 0);
    const usage = { prompt_tokens: prompt, completion_tokens: approxTokens(reply), total_tokens: prompt + approxTokens(reply) };
    const id = `${kind}-${++counter}`;
    const model = body.model || 'provider-model';
    const random = rng(state.seed + counter);
    if (kind === 'anthropic-messages') {
      if (body.stream) return streamOf(sseAnthropic(id, model, reply, usage, random), rng(state.seed * 31 + counter), {});
      return json(200, {
        id,
        type: 'message',
        role: 'assistant',
        model,
        content: [{ type: 'text', text: reply }],
        stop_reason: 'end_turn',
        usage: { input_tokens: usage.prompt_tokens, output_tokens: usage.completion_tokens },
      });
    }
    if (body.stream) return streamOf(sseOpenAi(id, model, reply, usage, random), rng(state.seed * 31 + counter), {});
    return json(200, completionOpenAi(id, model, reply, usage));
  }

  return {
    proxyChat,
    providerChat,
    reset: () => memories.clear(),
    health: () => json(200, { status: 'ok', service: 'corvina-proxy' }, { 'x-corvina-kestrel-latency-ms': '1' }),
  };
}
