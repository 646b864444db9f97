import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { httpResponse } from '../host/fakeHost';
import { openBillingWindow, type BillingWindow } from '../billing/testSupport';
import {
  computeEquivalents,
  DEFAULT_GREEN_AI_FORMULAS,
  formatCompactCount,
  formatFixed,
  formatInteger,
  formatScaledQuantity,
  formatSignificant,
  normalizeFormulas,
  useAnimatedNumber,
  type ScaledUnit,
} from './greenAiFormulas';

describe('normalising the formulas', () => {
  it.each([
    ['a formulas member', { formulas: { 'tokens-per-kwh': 2_000_000 } }, { tokensPerKwh: 2_000_000 }],
    ['the top level', { 'servers-per-figure': 20 }, { serversPerFigure: 20 }],
    ['a text number', { 'tokens-per-kg-co2': '1388889' }, {}],
    ['zero', { 'tokens-per-kg-co2': 0 }, {}],
    ['a negative number', { 'tokens-per-kg-co2': -5 }, {}],
  ])('from %s', (_name, body, changed) => {
    expect(normalizeFormulas(body)).toEqual({ ...DEFAULT_GREEN_AI_FORMULAS, ...changed });
  });
  it.each([[null], [[1]], [{ formulas: 5 }]])('gives nothing for %j', (body) => {
    expect(normalizeFormulas(body)).toBeNull();
  });
});

describe('getFormulas', () => {
  let win: BillingWindow;
  let formulas: typeof import('./greenAiFormulas');
  beforeEach(async () => {
    vi.useFakeTimers({ toFake: ['Date'], now: new Date('2026-06-01T12:00:00Z') });
    win = await openBillingWindow();
    formulas = await import('./greenAiFormulas');
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
    win.dispose();
  });

  it('keeps the answer 30 minutes, then revalidates with its ETag; a 304 restarts the 30 minutes', async () => {
    win.routes.set('GET /api/green-ai/formulas', () =>
      httpResponse(200, { formulas: { 'tokens-per-kwh': 2_000_000 } }, { etag: '"v1"' }),
    );
    expect((await formulas.getFormulas()).tokensPerKwh).toBe(2_000_000);
    expect(win.requests[0].headers).not.toHaveProperty('Authorization');
    vi.setSystemTime(Date.now() + 29 * 60_000);
    await formulas.getFormulas();
    expect(win.requests).toHaveLength(1);

    vi.setSystemTime(Date.now() + 2 * 60_000);
    win.routes.set('GET /api/green-ai/formulas', () => httpResponse(304, ''));
    expect((await formulas.getFormulas()).tokensPerKwh).toBe(2_000_000);
    expect(win.requests[1].headers['If-None-Match']).toBe('"v1"');
    vi.setSystemTime(Date.now() + 29 * 60_000);
    await formulas.getFormulas();
    expect(win.requests).toHaveLength(2);
  });

  it('gives the defaults for a 304 with nothing cached, and for no answer with a warning', async () => {
    win.routes.set('GET /api/green-ai/formulas', () => httpResponse(304, ''));
    expect(await formulas.getFormulas()).toEqual(DEFAULT_GREEN_AI_FORMULAS);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    win.routes.set('GET /api/green-ai/formulas', () => Promise.reject(new Error('Request failed')));
    expect(await formulas.getFormulas()).toEqual(DEFAULT_GREEN_AI_FORMULAS);
    expect(warn.mock.calls[0][0]).toBe('[greenAi] fetch error, using cached/fallback:');
  });

  it('estimates from tokens with the defaults', async () => {
    const figures = await formulas.estimateEnvironment(1_000_000);
    expect(figures.energyKwh).toBe(1);
    expect(figures.co2Kg).toBeCloseTo(0.72, 6);
    expect(figures.waterLiters).toBeCloseTo(4.608, 3);
    expect(figures.gpuHours).toBeCloseTo(1.4, 3);
    expect(figures.datacenterAreaM2).toBeCloseTo(0.00000625, 12);
  });
});

describe('number formats', () => {
  it.each([
    [0.05, 'kWh', '50.0', 'Wh'],
    [0.0000002, 'kWh', '200', 'µWh'],
    [0.0005, 'kWh', '500', 'mWh'],
    [0.5, 'h', '30.0', 'min'],
    [2.5, 'h', '2.50', 't'],
    [0.001, 'h', '3.60', 's'],
    [0.0001, 'h', '360', 'ms'],
    [-3, 'kg', '-3.00', 'kg'],
    [0.0004, 'L', '400', 'µL'],
    [0.00005, 'm²', '50.0', 'mm²'],
    [0, 'kg', '0', 'kg'],
    [Number.NaN, 'L', '0', 'L'],
  ] as [number, ScaledUnit, string, string][])('%s %s gives %s %s', (value, unit, text, shown) => {
    expect(formatScaledQuantity(value, unit)).toEqual({ value: text, unit: shown });
  });

  it.each([
    [999.6, '1000'],
    [999.4, '999'],
    [1234, '1,2K'],
    [-1500, '-1,5K'],
    [2_500_000, '2,5M'],
    [2_500_000_000, '2,5B'],
    [-0.2, '0'],
    [Number.POSITIVE_INFINITY, '0'],
  ])('compact count of %s is %s', (value, text) => expect(formatCompactCount(value)).toBe(text));

  it.each([
    [0, '0'],
    [-0, '0'],
    [123.4, '123'],
    [12.34, '12.3'],
    [-1.234, '-1.23'],
  ])('significant %s is %s', (value, text) => expect(formatSignificant(value)).toBe(text));

  it('writes locale numbers with the platform grouping', () => {
    expect(formatInteger(1234567.6, 'en-US')).toBe('1,234,568');
    expect(formatInteger(1234567.6, 'nb-NO').replace(/\s/g, ' ')).toBe('1 234 568');
    expect(formatFixed(1.5, 2, 'nb-NO')).toBe('1,50');
    expect(formatFixed(-1.5, 1, 'en-US')).toBe('-1.5');
  });

  it('computes the equivalents', () => {
    const eq = computeEquivalents({ kwh: 0, waterL: 70, co2Kg: 1.464 });
    expect(eq.cars).toBeCloseTo(0.001, 9);
    expect(Math.round(eq.carKm)).toBe(12);
    expect(eq.showers).toBe(1);
    expect(eq.bottles).toBe(140);
  });
});

describe('useAnimatedNumber', () => {
  it('shows the first value at once and eases out to a new one', () => {
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
    vi.stubGlobal('cancelAnimationFrame', () => {});
    const { result, rerender } = renderHook(({ target }) => useAnimatedNumber(target, 1000), {
      initialProps: { target: 0 },
    });
    expect(result.current).toBe(0);
    rerender({ target: 100 });
    act(() => frames.shift()!(5000));
    act(() => frames.shift()!(5500));
    expect(result.current).toBeCloseTo(87.5, 9);
    act(() => frames.shift()!(6000));
    expect(result.current).toBe(100);
    expect(frames).toHaveLength(0);
    vi.unstubAllGlobals();
  });
});
