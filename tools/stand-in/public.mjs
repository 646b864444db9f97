// The public documents of the web host: the model catalogue and its version, exchange rates, design
// tokens, the Green AI formulas, the latest release with its installer, and the health answer. The
// documents that clients revalidate carry an ETag and answer a matching If-None-Match with 304.
import { createHash } from 'node:crypto';
import { json } from './util.mjs';

export const CATALOG = {
  providers: [
    { id: 'corvina', display_name: 'Corvina (KESTREL)', api_base_url: 'https://api.tamrik.no', api_key_prefix: 'ck_' },
    { id: 'anthropic', display_name: 'Anthropic', api_base_url: 'https://api.anthropic.com', api_key_regex: '^sk-ant-[A-Za-z0-9_-]{8,}$', api_key_prefix: 'sk-ant-' },
    { id: 'openai', display_name: 'OpenAI', api_base_url: 'https://api.openai.com', api_key_regex: '^sk-(?!ant-)[A-Za-z0-9_-]{16,}$', api_key_prefix: 'sk-' },
    { id: 'mistral', display_name: 'Mistral AI', api_base_url: 'https://api.mistral.ai' },
    { id: 'google', display_name: 'Google Gemini', api_base_url: 'https://generativelanguage.googleapis.com', api_key_prefix: 'AIza' },
  ],
  models: [
    model('kvx-auto', 'KVX Auto', 'corvina', 0.002, 0.006, 'standard', ['chat', 'code'], 128000, 8192),
    model('kvx-fast', 'KVX Fast', 'corvina', 0.0004, 0.0012, 'fast', ['chat'], 64000, 4096),
    model('claude-3-5-haiku-latest', 'Claude 3.5 Haiku', 'anthropic', 0.0008, 0.004, 'fast', ['chat', 'code'], 200000, 8192),
    model('claude-sonnet-4-0', 'Claude Sonnet 4', 'anthropic', 0.003, 0.015, 'premium', ['chat', 'code', 'reasoning'], 200000, 64000),
    model('gpt-4o-mini', 'GPT-4o mini', 'openai', 0.00015, 0.0006, 'budget', ['chat'], 128000, 16384),
    model('gpt-4o', 'GPT-4o', 'openai', 0.0025, 0.01, 'premium', ['chat', 'code'], 128000, 16384),
    model('gpt-3.5-turbo', 'GPT-3.5 Turbo', 'openai', 0.0005, 0.0015, 'budget', ['chat'], 16385, 4096, true),
    model('mistral-small-latest', 'Mistral Small', 'mistral', 0.0002, 0.0006, 'budget', ['chat'], 32000, 0),
    model('gemini-2.0-flash', 'Gemini 2.0 Flash', 'google', 0.0001, 0.0004, 'fast', ['chat', 'reasoning'], 1000000, 8192),
  ],
  defaults: {
    corvina: 'kvx-auto',
    anthropic: 'claude-3-5-haiku-latest',
    openai: 'gpt-4o-mini',
    mistral: 'mistral-small-latest',
    google: 'gemini-2.0-flash',
  },
  categories: [
    { code: 'chat', display_name_en: 'Chat', display_name_nb: 'Samtale' },
    { code: 'code', display_name_en: 'Coding', display_name_nb: 'Koding' },
    { code: 'reasoning', display_name_en: 'Reasoning', display_name_nb: 'Resonnering' },
  ],
};

function model(id, name, provider, input, output, tier, categories, context, maxOutput, deprecated = false) {
  return {
    id,
    display_name: name,
    provider_id: provider,
    input_price_per_1k_usd: input,
    output_price_per_1k_usd: output,
    is_deprecated: deprecated,
    categories,
    tier,
    max_context_tokens: context,
    max_output_tokens: maxOutput,
  };
}

export const GREEN_AI_FORMULAS = {
  'compression-ratio-default': 0.91,
  'tokens-per-kwh': 1000000,
  'tokens-per-liter-water': 217000,
  'tokens-per-kg-co2': 1388889,
  'tokens-per-tree-per-year': 30555555,
  'tokens-per-server-unit': 5000000000,
  'servers-per-figure': 16,
  'tokens-per-gpu-hour': 714286,
  'datacenter-m2-per-kwh': 0.00000625,
};

export const EXCHANGE_RATES = [
  { from: 'USD', to: 'NOK', rate: 10.5 },
  { from: 'USD', to: 'SEK', rate: 10.2 },
  { from: 'USD', to: 'DKK', rate: 6.9 },
  { from: 'USD', to: 'EUR', rate: 0.92 },
];

export const DESIGN_TOKENS = { 'corvina-accent': '#00b4d8' };

// A JSON document with its entity tag; a request that already holds this version gets 304.
export function tagged(req, value) {
  const body = Buffer.from(JSON.stringify(value));
  const etag = `"${createHash('sha256').update(body).digest('hex').slice(0, 20)}"`;
  const held = String(req.headers['if-none-match'] ?? '')
    .split(',')
    .map((t) => t.trim().replace(/^W\//, ''));
  if (held.includes(etag) || held.includes('*'))
    return { status: 304, headers: { etag, 'cache-control': 'no-cache' }, body: Buffer.alloc(0) };
  return { status: 200, headers: { 'content-type': 'application/json; charset=utf-8', etag, 'cache-control': 'no-cache' }, body };
}

const INSTALLER = (version) =>
  Buffer.from(`#!/bin/sh\n# Stand-in installer of Corvina ${version}: records its arguments and does nothing else.\n` +
    'printf \'%s\\n\' "$@" > "${CORVINA_TEST_INSTALLER_RECORD:-/dev/null}"\n');

export function createPublic(state) {
  function release() {
    const r = state.release;
    const bytes = INSTALLER(r.version);
    return { bytes, name: `Corvina-KVX-Update-${r.version}.exe`, sha256: createHash('sha256').update(bytes).digest('hex') };
  }

  // Answers the public route `path`, or null when it is not one of them.
  function route(req, url) {
    const path = url.pathname;
    if (req.method !== 'GET') return null;
    if (path === '/api/catalog/v1/bootstrap') return tagged(req, state.catalog);
    if (path === '/api/catalog/v1/version') return json(200, { version: state.catalogVersion });
    if (path === '/api/exchange-rates') return tagged(req, { base: 'USD', rates: EXCHANGE_RATES, updatedUtc: '2026-12-01T00:00:00Z' });
    if (path === '/api/design-tokens') return tagged(req, { app: url.searchParams.get('app') ?? 'kvx', tokens: DESIGN_TOKENS });
    if (path === '/api/green-ai/formulas') return tagged(req, { formulas: GREEN_AI_FORMULAS, version: 1 });
    if (path === '/api/health') return json(200, { status: 'healthy', time: new Date().toISOString() });
    if (path === '/api/kvx/latest-version') {
      const r = release();
      return json(200, {
        version: state.release.version,
        publishedUtc: state.release.publishedUtc,
        downloadUrl: `https://${url.host}/downloads/${r.name}`,
        releaseNotes: state.release.releaseNotes,
        sha256: r.sha256,
      });
    }
    const r = release();
    if (path === `/downloads/${r.name}`)
      return { status: 200, headers: { 'content-type': 'application/octet-stream' }, body: r.bytes };
    if (path === `/downloads/${r.name}.minisig`)
      return { status: 200, headers: { 'content-type': 'text/plain' }, body: Buffer.from(state.updateKey.sign(r.bytes, r.name)) };
    return null;
  }

  return { route, release };
}
