import { act, renderHook } from '@testing-library/react';
import { installFakeHost, httpResponse, type FakeHost } from '../host/fakeHost';
import { buildCurrencyFormatter, resolveCurrency, useCurrencyFormatter } from './currency';
import { fetchExchangeRates, readUsdRates } from './exchangeRates';
import { createSettingsStore, DEFAULT_USD_RATES, useSettingsStore } from './settingsStore';

describe('the currency formatter', () => {
  it.each([
    // currency, language, rates, amount → text, symbol, isNok
    ['auto', 'nb', DEFAULT_USD_RATES, 1.5, '13.8750 NOK', 'NOK', true],
    ['auto', 'nb', DEFAULT_USD_RATES, 0.0123, '0.113775 NOK', 'NOK', true],
    ['auto', 'en', DEFAULT_USD_RATES, 0.5, '0.500000 USD', 'USD', false],
    ['auto', 'en', DEFAULT_USD_RATES, 2, '2.0000 USD', 'USD', false],
    ['usd', 'nb', DEFAULT_USD_RATES, -1.25, '-1.2500 USD', 'USD', false],
    ['eur', 'en', DEFAULT_USD_RATES, 10, '8.8000 EUR', 'EUR', false],
    ['dkk', 'en', DEFAULT_USD_RATES, 0.1, '0.655000 DKK', 'DKK', false],
    ['sek', 'en', { NOK: 9.25 }, 3, '3.0000 USD', 'USD', false],
    ['sek', 'en', { SEK: 0 }, 3, '3.0000 USD', 'USD', false],
    ['nok', 'en', { SEK: 9.7 }, 3, '3.0000 USD', 'USD', true],
    ['gbp', 'nb', DEFAULT_USD_RATES, 1, '9.2500 NOK', 'NOK', true],
    ['toString', 'en', DEFAULT_USD_RATES, 1, '1.0000 USD', 'USD', false],
    // The decimals follow the converted value: 0.2 USD is 1.85 NOK.
    ['nok', 'en', DEFAULT_USD_RATES, 0.2, '1.8500 NOK', 'NOK', true],
  ])('%s/%s %j formats %d as %j', (currency, language, usdRates, amount, text, symbol, isNok) => {
    const formatter = buildCurrencyFormatter({ currency, language, usdRates });
    expect(formatter.formatCostPrecise(amount)).toBe(text);
    expect(formatter).toMatchObject({ symbol, code: symbol, isNok });
  });

  it('resolves auto and unknown values by the language', () => {
    expect(resolveCurrency('auto', 'nb')).toBe('nok');
    expect(resolveCurrency('', 'en')).toBe('usd');
    expect(resolveCurrency('sek', 'nb')).toBe('sek');
  });

  it('redraws its view when language, currency or rates change', () => {
    localStorage.clear();
    useSettingsStore.setState({ currency: 'auto', language: 'en', usdRates: { ...DEFAULT_USD_RATES } });
    const { result } = renderHook(() => useCurrencyFormatter());
    expect(result.current.formatCostPrecise(1)).toBe('1.0000 USD');
    act(() => useSettingsStore.getState().setLanguage('nb'));
    expect(result.current.formatCostPrecise(1)).toBe('9.2500 NOK');
    act(() => useSettingsStore.getState().setUsdRates({ NOK: 10 }));
    expect(result.current.formatCostPrecise(1)).toBe('10.0000 NOK');
    act(() => useSettingsStore.getState().setCurrency('eur'));
    expect(result.current.symbol).toBe('EUR');
  });
});

describe('exchange rates', () => {
  let host: FakeHost;

  beforeEach(() => {
    localStorage.clear();
    host = installFakeHost();
  });

  it('asks the public endpoint of the web base without a token', async () => {
    const seen = host.scriptHttp(() => httpResponse(200, { rates: [] }));
    await fetchExchangeRates(createSettingsStore());
    expect(seen).toEqual([
      {
        url: 'https://tamrik.no/api/exchange-rates',
        method: 'GET',
        headers: { Accept: 'application/json' },
        body: null,
      },
    ]);
  });

  it('takes only dollar rates above 0 and renews the NOK copy', async () => {
    host.scriptHttp(() =>
      httpResponse(200, {
        rates: [
          { from: 'USD', to: 'nok', rate: 10.1 },
          { from: 'USD', to: 'EUR', rate: 0 },
          { from: 'EUR', to: 'NOK', rate: 11.2 },
          { from: 'USD', to: 5, rate: 1 },
          { from: 'USD', to: 'SEK', rate: '9' },
          null,
        ],
      }),
    );
    const store = createSettingsStore();
    await fetchExchangeRates(store);
    expect(store.getState().usdRates).toEqual({ ...DEFAULT_USD_RATES, NOK: 10.1 });
    expect(store.getState().usdToNokRate).toBe(10.1);
    expect(store.getState().usdToNokRateFetchedAt).not.toBeNull();
  });

  it('lets a later entry for the same code win', () => {
    expect(
      readUsdRates({
        rates: [
          { from: 'USD', to: 'sek', rate: 9 },
          { from: 'USD', to: 'SEK', rate: 9.5 },
        ],
      }),
    ).toEqual({ SEK: 9.5 });
  });

  it.each([
    ['status 500', () => httpResponse(500, { rates: [{ from: 'USD', to: 'NOK', rate: 12 }] })],
    ['an empty list', () => httpResponse(200, { rates: [] })],
    ['no rates', () => httpResponse(200, {})],
    ['rates that are not a list', () => httpResponse(200, { rates: { NOK: 12 } })],
    ['a body that is not JSON', () => httpResponse(200, '<html>')],
    [
      'a failing command',
      () => {
        throw 'Request failed: offline';
      },
    ],
  ])('changes nothing on %s', async (_name, respond) => {
    host.scriptHttp(respond);
    const store = createSettingsStore();
    await expect(fetchExchangeRates(store)).resolves.toBeUndefined();
    expect(store.getState()).toMatchObject({
      usdRates: DEFAULT_USD_RATES,
      usdToNokRate: 9.25,
      usdToNokRateFetchedAt: null,
    });
  });
});
