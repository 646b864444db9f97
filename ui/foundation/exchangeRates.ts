// Dollar exchange rates from the maker's public endpoint. Failures are silent: the last rates stay.
import { apiRequest } from './apiRequest';
import { useSettingsStore, type SettingsStore } from './settingsStore';

// Units of each currency per US dollar, from an answer of the exchange-rate endpoint.
export function readUsdRates(body: unknown): Record<string, number> {
  const rates: Record<string, number> = {};
  const list = (body as { rates?: unknown } | null)?.rates ?? [];
  if (!Array.isArray(list)) throw new Error('rates is not a list');
  for (const entry of list) {
    if (typeof entry !== 'object' || entry === null) continue;
    const { from, to, rate } = entry as { from?: unknown; to?: unknown; rate?: unknown };
    if (from === 'USD' && typeof to === 'string' && typeof rate === 'number' && rate > 0) {
      rates[to.toUpperCase()] = rate;
    }
  }
  return rates;
}

export async function fetchExchangeRates(store: SettingsStore = useSettingsStore): Promise<void> {
  try {
    const response = await apiRequest('/api/exchange-rates', { store });
    if (response.status !== 200) return;
    const rates = readUsdRates(JSON.parse(response.body));
    if (Object.keys(rates).length === 0) return;
    store.getState().setUsdRates(rates);
    if (rates.NOK !== undefined) store.getState().setUsdToNokRate(rates.NOK);
  } catch {
    // Unreachable service or a malformed answer: keep the rates held.
  }
}
