// The figures of the Green AI view: what the user's saved tokens and a projected year of compressed
// traffic mean in energy, water, CO₂, trees and servers, and how each is written on screen.
import { formatFixed, formatInteger, type GreenAiFormulas } from './greenAiFormulas';

export const DEFAULT_REQUESTS_PER_DAY = 10_000;
export const DEFAULT_TOKENS_PER_REQUEST = 4_000;

export interface SliderSpec {
  min: number;
  max: number;
  step: number;
}

export const REQUESTS_SLIDER: SliderSpec = { min: 100, max: 1_000_000, step: 100 };
export const TOKENS_SLIDER: SliderSpec = { min: 100, max: 32_000, step: 100 };

export interface PersonalFigures {
  tokens: number;
  kwh: number;
  waterL: number;
  co2Kg: number;
  treeYears: number;
}

export interface ScaleFigures {
  tokens: number;
  kwh: number;
  waterL: number;
  co2Kg: number;
  trees: number;
  serversSaved: number;
  withoutKwh: number;
}

export function personalFigures(tokensSaved: number, f: GreenAiFormulas): PersonalFigures {
  return {
    tokens: tokensSaved,
    kwh: tokensSaved / f.tokensPerKwh,
    waterL: tokensSaved / f.tokensPerLiterWater,
    co2Kg: tokensSaved / f.tokensPerKgCo2,
    treeYears: tokensSaved / f.tokensPerTreePerYear,
  };
}

// A year of traffic at the chosen rate, and the tokens compression would take out of it.
export function scaleFigures(requestsPerDay: number, tokensPerRequest: number, f: GreenAiFormulas): ScaleFigures {
  const daily = requestsPerDay * tokensPerRequest;
  const saved = daily * f.compressionRatioDefault * 365;
  return {
    tokens: saved,
    kwh: saved / f.tokensPerKwh,
    waterL: saved / f.tokensPerLiterWater,
    co2Kg: saved / f.tokensPerKgCo2,
    trees: saved / f.tokensPerTreePerYear,
    serversSaved: saved / f.tokensPerServerUnit,
    withoutKwh: (daily * 365) / f.tokensPerKwh,
  };
}

// Whole servers spared, never more than the figure has cells.
export function serversSpared(scale: ScaleFigures, f: GreenAiFormulas): number {
  return Math.min(Math.max(Math.round(scale.serversSaved), 0), f.serversPerFigure);
}

export function compressionPercentText(f: GreenAiFormulas): string {
  return String(Math.round(f.compressionRatioDefault * 100));
}

export interface ValueWithUnit {
  value: string;
  unit: string;
}

// The hero's CO₂: grams below 0.01 kg (the unit is then part of the value), else kilograms.
export function heroCo2(kg: number, locale: string): { text: string; withUnitText: boolean } {
  if (kg > 0 && kg < 0.01) return { text: `${formatFixed(kg * 1000, 1, locale)} g`, withUnitText: false };
  const digits = kg < 1 ? 3 : kg < 100 ? 2 : 1;
  return { text: formatFixed(kg, digits, locale), withUnitText: true };
}

export function personalEnergyText(kwh: number, locale: string): ValueWithUnit {
  return kwh < 0.001
    ? { value: formatFixed(kwh * 1000, 2, locale), unit: 'Wh' }
    : { value: formatFixed(kwh, 4, locale), unit: 'kWh' };
}

export function personalWaterText(litres: number, locale: string): ValueWithUnit {
  return litres < 0.01
    ? { value: formatFixed(litres * 1000, 1, locale), unit: 'mL' }
    : { value: formatFixed(litres, 3, locale), unit: 'L' };
}

export function personalCo2Text(kg: number, locale: string): ValueWithUnit {
  return kg < 0.001
    ? { value: formatFixed(kg * 1000, 2, locale), unit: 'g' }
    : { value: formatFixed(kg, 4, locale), unit: 'kg' };
}

export function personalTreesText(treeYears: number, locale: string): string {
  return formatFixed(treeYears, treeYears < 0.01 ? 4 : 3, locale);
}

// The trees card: tiny counts in exponential form, small ones with a decimal point, large ones grouped.
export function annualTreesText(trees: number, locale: string): string {
  if (trees === 0) return '0';
  const abs = Math.abs(trees);
  if (abs < 0.0001) return trees.toExponential(2);
  if (abs < 0.01) return trees.toFixed(4);
  if (abs < 1) return trees.toFixed(3);
  if (abs < 100) return trees.toFixed(2);
  return formatInteger(trees, locale);
}

export interface EnergyBars {
  withoutKwh: number;
  withKwh: number;
  // Width of the second bar in percent of its track.
  withPct: number;
}

export function energyBars(scale: ScaleFigures): EnergyBars {
  const withKwh = scale.withoutKwh - scale.kwh;
  return {
    withoutKwh: scale.withoutKwh,
    withKwh,
    withPct: Math.max(2, (withKwh / Math.max(scale.withoutKwh, 1)) * 100),
  };
}

// Plain substitution of the first occurrence of a placeholder.
export const fill = (text: string, name: string, value: string) => text.replace(`{${name}}`, () => value);
