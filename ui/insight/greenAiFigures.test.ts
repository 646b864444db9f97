import { describe, expect, it } from 'vitest';
import {
  annualTreesText,
  compressionPercentText,
  energyBars,
  heroCo2,
  personalCo2Text,
  personalEnergyText,
  personalFigures,
  personalTreesText,
  personalWaterText,
  scaleFigures,
  serversSpared,
} from './greenAiFigures';
import { DEFAULT_GREEN_AI_FORMULAS, formatInteger } from './greenAiFormulas';

const f = DEFAULT_GREEN_AI_FORMULAS;

describe('a projected year at scale', () => {
  it('turns 10,000 requests of 4,000 tokens a day into the defaults’ figures', () => {
    const scale = scaleFigures(10_000, 4_000, f);
    expect(scale.tokens).toBe(13_286_000_000);
    expect(scale.kwh).toBe(13_286);
    expect(scale.co2Kg).toBeCloseTo(9_566, 0);
    expect(scale.trees).toBeCloseTo(434.8, 1);
    expect(scale.serversSaved).toBeCloseTo(2.66, 2);
    expect(scale.withoutKwh).toBe(14_600);
    expect(serversSpared(scale, f)).toBe(3);
    const bars = energyBars(scale);
    expect(formatInteger(bars.withKwh, 'en-US')).toBe('1,314');
    expect(bars.withPct).toBeCloseTo(9, 0);
  });

  it('draws every cell green once the servers spared exceed the figure', () => {
    const scale = scaleFigures(1_000_000, 4_000, f);
    expect(scale.serversSaved).toBeCloseTo(265.7, 1);
    expect(serversSpared(scale, f)).toBe(16);
    expect(serversSpared(scale, { ...f, serversPerFigure: 20 })).toBe(20);
  });

  it('keeps the second bar visible when compression removes almost everything', () => {
    const scale = scaleFigures(100, 100, { ...f, compressionRatioDefault: 0.999 });
    expect(energyBars(scale).withPct).toBe(2);
  });

  it.each([
    [0.91, '91'],
    [0.875, '88'],
    [0.5, '50'],
  ])('writes a compression ratio of %d as %s percent', (ratio, text) => {
    expect(compressionPercentText({ ...f, compressionRatioDefault: ratio })).toBe(text);
  });
});

describe('the personal figures', () => {
  it.each([
    // tokens, locale, energy, water, CO₂, trees, hero
    [500, 'nb-NO', '0,50 Wh', '2,3 mL', '0,36 g', '0,0000', '0,4 g'],
    [500, 'en-US', '0.50 Wh', '2.3 mL', '0.36 g', '0.0000', '0.4 g'],
    [2_500, 'en-US', '0.0025 kWh', '0.012 L', '0.0018 kg', '0.0001', '1.8 g'],
    [20_000_000, 'en-US', '20.0000 kWh', '92.166 L', '14.4000 kg', '0.655', '14.40'],
    [2_000_000_000, 'nb-NO', '2\u00a0000,0000 kWh', '9\u00a0216,590 L', '1\u00a0439,9999 kg', '65,455', '1\u00a0440,0'],
  ])('%d tokens in %s', (tokens, locale, energy, water, co2, trees, hero) => {
    const p = personalFigures(tokens, f);
    const join = ({ value, unit }: { value: string; unit: string }) => `${value} ${unit}`;
    expect(join(personalEnergyText(p.kwh, locale))).toBe(energy);
    expect(join(personalWaterText(p.waterL, locale))).toBe(water);
    expect(join(personalCo2Text(p.co2Kg, locale))).toBe(co2);
    expect(personalTreesText(p.treeYears, locale)).toBe(trees);
    expect(heroCo2(p.co2Kg, locale).text).toBe(hero);
  });

  it('writes the hero in kilograms with the unit text from 0.01 kg, and at zero', () => {
    expect(heroCo2(0, 'en-US')).toEqual({ text: '0.000', withUnitText: true });
    expect(heroCo2(0.009, 'en-US')).toEqual({ text: '9.0 g', withUnitText: false });
    expect(heroCo2(0.01, 'en-US')).toEqual({ text: '0.010', withUnitText: true });
    expect(heroCo2(9_566, 'en-US').text).toBe('9,566.0');
  });
});

describe('the trees card', () => {
  it.each([
    [0, '0'],
    [0.00004, '4.00e-5'],
    [-0.00004, '-4.00e-5'],
    [0.005, '0.0050'],
    [0.5, '0.500'],
    [43.48, '43.48'],
    [434.8, '435'],
    [12_345.6, '12,346'],
  ])('writes %d as %s', (trees, text) => {
    expect(annualTreesText(trees, 'en-US')).toBe(text);
  });
});
