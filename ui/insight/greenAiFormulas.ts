// The Green AI conversion factors (published by the maker's web service, cached for 30 minutes, with
// research-based defaults), the estimate from tokens, everyday equivalents and the shared number formats.
import { useEffect, useRef, useState } from 'react';
import { apiRequest } from '../foundation/apiRequest';
import { isObject } from '../foundation/json';

export interface GreenAiFormulas {
  compressionRatioDefault: number;
  tokensPerKwh: number;
  tokensPerLiterWater: number;
  tokensPerKgCo2: number;
  tokensPerTreePerYear: number;
  tokensPerServerUnit: number;
  serversPerFigure: number;
  tokensPerGpuHour: number;
  datacenterM2PerKwh: number;
}

export const DEFAULT_GREEN_AI_FORMULAS: Readonly<GreenAiFormulas> = Object.freeze({
  compressionRatioDefault: 0.91,
  tokensPerKwh: 1_000_000,
  tokensPerLiterWater: 217_000,
  tokensPerKgCo2: 1_388_889,
  tokensPerTreePerYear: 30_555_555,
  tokensPerServerUnit: 5_000_000_000,
  serversPerFigure: 16,
  tokensPerGpuHour: 714_286,
  datacenterM2PerKwh: 0.00000625,
});

const SERVER_KEYS: Record<keyof GreenAiFormulas, string> = {
  compressionRatioDefault: 'compression-ratio-default',
  tokensPerKwh: 'tokens-per-kwh',
  tokensPerLiterWater: 'tokens-per-liter-water',
  tokensPerKgCo2: 'tokens-per-kg-co2',
  tokensPerTreePerYear: 'tokens-per-tree-per-year',
  tokensPerServerUnit: 'tokens-per-server-unit',
  serversPerFigure: 'servers-per-figure',
  tokensPerGpuHour: 'tokens-per-gpu-hour',
  datacenterM2PerKwh: 'datacenter-m2-per-kwh',
};

export const FORMULAS_TTL_MS = 1_800_000;

export interface EnvironmentFigures {
  energyKwh: number;
  co2Kg: number;
  waterLiters: number;
  gpuHours: number;
  datacenterAreaM2: number;
}

export function normalizeFormulas(body: unknown): GreenAiFormulas | null {
  if (!isObject(body)) return null;
  const source = body.formulas !== undefined && body.formulas !== null ? body.formulas : body;
  if (!isObject(source)) return null;
  const formulas = { ...DEFAULT_GREEN_AI_FORMULAS };
  for (const [field, key] of Object.entries(SERVER_KEYS) as [keyof GreenAiFormulas, string][]) {
    const value = source[key];
    if (typeof value === 'number' && Number.isFinite(value) && value > 0) formulas[field] = value;
  }
  return formulas;
}

let cache: { formulas: GreenAiFormulas; etag: string | null; fetchedAtMs: number } | null = null;

const fallback = () => cache?.formulas ?? { ...DEFAULT_GREEN_AI_FORMULAS };

export async function getFormulas(): Promise<GreenAiFormulas> {
  if (cache && Date.now() - cache.fetchedAtMs < FORMULAS_TTL_MS) return cache.formulas;
  const headers: Record<string, string> = {};
  if (cache?.etag) headers['If-None-Match'] = cache.etag;
  let response;
  try {
    response = await apiRequest('/api/green-ai/formulas', { headers });
  } catch (error) {
    console.warn('[greenAi] fetch error, using cached/fallback:', error);
    return fallback();
  }
  if (response.status === 304 && cache) {
    cache.fetchedAtMs = Date.now();
    return cache.formulas;
  }
  if (response.status !== 200) return fallback();
  let formulas: GreenAiFormulas | null;
  try {
    formulas = normalizeFormulas(JSON.parse(response.body));
  } catch {
    formulas = null;
  }
  if (!formulas) return fallback();
  cache = { formulas, etag: response.headers.etag ?? null, fetchedAtMs: Date.now() };
  return formulas;
}

export async function estimateEnvironment(tokens: number): Promise<EnvironmentFigures> {
  const f = await getFormulas();
  const energyKwh = tokens / f.tokensPerKwh;
  return {
    energyKwh,
    co2Kg: tokens / f.tokensPerKgCo2,
    waterLiters: tokens / f.tokensPerLiterWater,
    gpuHours: tokens / f.tokensPerGpuHour,
    datacenterAreaM2: energyKwh * f.datacenterM2PerKwh,
  };
}

export const GREEN_AI_EQUIVALENTS = Object.freeze({
  kgCo2PerCarYear: 1464,
  kWhPerHomeMonth: 1333,
  kgCo2PerOsloBergenFlight: 50,
  litersPerShower: 70,
  kWhPerEvFullCharge: 75,
  kWhPerPhoneCharge: 0.012,
  gCo2PerCarKm: 122,
});

export interface GreenAiEquivalents {
  cars: number;
  homes: number;
  flights: number;
  showers: number;
  bottles: number;
  evCharges: number;
  phoneCharges: number;
  carKm: number;
}

export function computeEquivalents(figures: { kwh: number; waterL: number; co2Kg: number }): GreenAiEquivalents {
  const e = GREEN_AI_EQUIVALENTS;
  return {
    cars: figures.co2Kg / e.kgCo2PerCarYear,
    homes: figures.kwh / e.kWhPerHomeMonth,
    flights: figures.co2Kg / e.kgCo2PerOsloBergenFlight,
    showers: figures.waterL / e.litersPerShower,
    bottles: figures.waterL * 2,
    evCharges: figures.kwh / e.kWhPerEvFullCharge,
    phoneCharges: figures.kwh / e.kWhPerPhoneCharge,
    carKm: (figures.co2Kg * 1000) / e.gCo2PerCarKm,
  };
}

// About three significant digits, always with a decimal point.
export function formatSignificant(x: number): string {
  if (x === 0) return '0';
  const abs = Math.abs(x);
  return x.toFixed(abs >= 100 ? 0 : abs >= 10 ? 1 : 2);
}

export type ScaledUnit = 'kWh' | 'kg' | 'L' | 'h' | 'm²';

export interface ScaledQuantity {
  value: string;
  unit: string;
}

// Each unit's steps, largest first: the least absolute value of a step, its factor and its unit.
const SCALES: Record<ScaledUnit, [number, number, string][]> = {
  kWh: [
    [0.1, 1, 'kWh'],
    [0.001, 1e3, 'Wh'],
    [0.000001, 1e6, 'mWh'],
    [0, 1e9, 'µWh'],
  ],
  kg: [
    [1, 1, 'kg'],
    [0.001, 1e3, 'g'],
    [0.000001, 1e6, 'mg'],
    [0, 1e9, 'µg'],
  ],
  L: [
    [1, 1, 'L'],
    [0.001, 1e3, 'mL'],
    [0, 1e6, 'µL'],
  ],
  h: [
    [1, 1, 't'],
    [1 / 60, 60, 'min'],
    [1 / 3600, 3600, 's'],
    [0, 3_600_000, 'ms'],
  ],
  'm²': [
    [1, 1, 'm²'],
    [0.0001, 1e4, 'cm²'],
    [0.000001, 1e6, 'mm²'],
    [0, 1e12, 'µm²'],
  ],
};

export function formatScaledQuantity(value: number, unit: ScaledUnit): ScaledQuantity {
  if (value === 0 || !Number.isFinite(value)) return { value: '0', unit };
  const abs = Math.abs(value);
  const [, factor, shown] = SCALES[unit].find(([least]) => abs >= least)!;
  return { value: formatSignificant(value * factor), unit: shown };
}

// Counts as 999, 1,2K, 3,4M, 2,5B: the decimal mark of the short forms is a comma in both languages.
export function formatCompactCount(x: number): string {
  if (!Number.isFinite(x)) return '0';
  const abs = Math.abs(x);
  if (abs < 1000) return String(Math.round(x) === 0 ? 0 : Math.round(x));
  const [divisor, suffix] = abs < 1e6 ? [1e3, 'K'] : abs < 1e9 ? [1e6, 'M'] : [1e9, 'B'];
  return `${(x / divisor).toFixed(1).replace('.', ',')}${suffix}`;
}

export function formatInteger(value: number, locale = 'nb-NO'): string {
  return new Intl.NumberFormat(locale, { maximumFractionDigits: 0 }).format(Math.round(value));
}

export function formatFixed(value: number, digits: number, locale = 'nb-NO'): string {
  return new Intl.NumberFormat(locale, { minimumFractionDigits: digits, maximumFractionDigits: digits }).format(value);
}

// The number to show now while counting up (or down) to `target` with a cubic ease-out.
export function useAnimatedNumber(target: number, durationMs = 1200): number {
  const [shown, setShown] = useState(target);
  const shownRef = useRef(target);
  useEffect(() => {
    const start = shownRef.current;
    if (start === target) return;
    let frame = 0;
    let first: number | null = null;
    const step = (time: number) => {
      if (first === null) first = time;
      const p = Math.min(1, (time - first) / durationMs);
      const value = start + (target - start) * (1 - (1 - p) ** 3);
      shownRef.current = value;
      setShown(value);
      if (p < 1) frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [target, durationMs]);
  return shown;
}
