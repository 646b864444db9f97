// The benchmarks' catalogue: 500 models of 20 providers, as the bootstrap and the rich allowed-models
// answer carry them.
export const PROVIDERS = 20;
export const MODELS = 500;

export function catalogue() {
  const providers = Array.from({ length: PROVIDERS }, (_, p) => ({
    id: `prov${p}`,
    display_name: `Provider ${p}`,
    api_base_url: `https://api${p}.example.test`,
    api_key_regex: `^p${p}-[A-Za-z0-9]{16,}$`,
    api_key_prefix: `p${p}-`,
  }));
  const models = Array.from({ length: MODELS }, (_, i) => ({
    id: `model-${i}`,
    display_name: `Model ${i} ${["Sonnet", "Haiku", "Turbo", "Mini", "Large"][i % 5]}`,
    provider_id: `prov${i % PROVIDERS}`,
    input_price_per_1k_usd: 0.0001 * (i % 50),
    output_price_per_1k_usd: 0.0003 * (i % 50),
    is_deprecated: i % 37 === 0,
    categories: [["fast", "reasoning", "vision"][i % 3]],
    tier: ["fast", "budget", "premium"][i % 3],
    max_context_tokens: 128_000,
    max_output_tokens: 8192,
  }));
  return {
    providers,
    models,
    defaults: Object.fromEntries(providers.map((p, i) => [p.id, `model-${i}`])),
    categories: [
      { code: "fast", display_name_en: "Fast", display_name_nb: "Rask" },
      {
        code: "reasoning",
        display_name_en: "Reasoning",
        display_name_nb: "Resonnering",
      },
    ],
  };
}

export function richAllowed() {
  return {
    customer_type: "api",
    models: catalogue().models.map((m) => ({
      ...m,
      provider_name: `Provider ${m.provider_id.slice(4)}`,
      provider_type: "llm",
    })),
  };
}
