// Money display: every amount is counted in US dollars and shown in the chosen display currency.
import { useMemo } from 'react';
import { useSettingsStore } from './settingsStore';

export type DisplayCurrency = 'usd' | 'eur' | 'nok' | 'sek' | 'dkk';

const CODES: Record<DisplayCurrency, string> = { usd: 'USD', eur: 'EUR', nok: 'NOK', sek: 'SEK', dkk: 'DKK' };

export interface CurrencyFormatter {
  formatCostPrecise(usd: number): string;
  symbol: string;
  code: string;
  isNok: boolean;
}

// "auto", and anything that is not a display currency, follows the interface language.
export function resolveCurrency(currency: string, language: string): DisplayCurrency {
  if (Object.prototype.hasOwnProperty.call(CODES, currency)) return currency as DisplayCurrency;
  return language === 'nb' ? 'nok' : 'usd';
}

export function buildCurrencyFormatter(settings: {
  currency: string;
  language: string;
  usdRates: Readonly<Record<string, number>>;
}): CurrencyFormatter {
  const id = resolveCurrency(settings.currency, settings.language);
  const code = CODES[id];
  const rate = id === 'usd' ? 1 : settings.usdRates[code];
  const usable = id === 'usd' || (typeof rate === 'number' && rate > 0);
  const shownCode = usable ? code : 'USD';
  const factor = usable ? (rate as number) : 1;
  return {
    formatCostPrecise(usd: number): string {
      const value = usd * factor;
      return `${value.toFixed(Math.abs(value) >= 1 ? 4 : 6)} ${shownCode}`;
    },
    symbol: shownCode,
    code: shownCode,
    isNok: id === 'nok',
  };
}

export function useCurrencyFormatter(): CurrencyFormatter {
  const currency = useSettingsStore((s) => s.currency);
  const language = useSettingsStore((s) => s.language);
  const usdRates = useSettingsStore((s) => s.usdRates);
  return useMemo(() => buildCurrencyFormatter({ currency, language, usdRates }), [currency, language, usdRates]);
}
