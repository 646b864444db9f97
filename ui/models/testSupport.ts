// Shared fixtures for this folder's tests: a small catalogue and a scripted maker's service.
import type { ApiRequest, ApiResponse } from '../host';
import type { CatalogBootstrap } from './catalogClient';

export const BOOTSTRAP_URL = 'https://tamrik.no/api/catalog/v1/bootstrap?app=kvx';

export function catalogFixture(overrides: Partial<CatalogBootstrap> = {}): CatalogBootstrap {
  return {
    providers: [
      { id: 'corvina', display_name: 'Corvina', api_base_url: 'https://api.tamrik.no', api_key_prefix: 'cvk-' },
      {
        id: 'anthropic',
        display_name: 'Anthropic',
        api_base_url: 'https://api.anthropic.com',
        api_key_regex: '^sk-ant-',
      },
      { id: 'openai', display_name: 'OpenAI', api_base_url: 'https://api.openai.com', api_key_prefix: 'sk-' },
    ],
    models: [
      model('kestrel-1', 'corvina', { display_name: 'Kestrel One' }),
      model('claude-x', 'anthropic', { max_output_tokens: 8192 }),
      model('claude-zero', 'anthropic', { max_output_tokens: 0 }),
      model('gpt-x', 'openai'),
    ],
    defaults: { corvina: 'kestrel-1', anthropic: 'claude-x', openai: 'gpt-x' },
    categories: [{ code: 'fast', display_name_en: 'Fast', display_name_nb: 'Rask' }],
    ...overrides,
  };
}

export function model(id: string, provider: string, extra: Record<string, unknown> = {}) {
  return {
    id,
    display_name: id.toUpperCase(),
    provider_id: provider,
    input_price_per_1k_usd: 0.001,
    output_price_per_1k_usd: 0.002,
    is_deprecated: false,
    categories: ['fast'],
    tier: 'fast',
    max_context_tokens: 128000,
    ...extra,
  };
}

// Routes requests by "METHOD url" (exact, or by prefix when the route ends in "*").
export type Routes = Record<string, (req: ApiRequest) => ApiResponse | Promise<ApiResponse>>;

export function router(routes: Routes): (req: ApiRequest) => ApiResponse | Promise<ApiResponse> {
  return (req) => {
    const line = `${req.method} ${req.url}`;
    for (const [route, answer] of Object.entries(routes)) {
      if (route.endsWith('*') ? line.startsWith(route.slice(0, -1)) : line === route) return answer(req);
    }
    return { status: 404, body: '', headers: {} };
  };
}
