// The ESRS E1 compliance export: an XBRL instance document and a CSV file with the same seven facts.
// The XBRL is always well-formed (escaped attribute values, characters XML forbids removed) and its
// numbers are plain decimals, which xs:decimal requires. The five environmental figures always cover
// the last 365 days, so they get a context of their own for that span.
import { quotedCsvText } from './csv';
import { formatLocalDate } from './dashboardService';

export type EsrsPeriod = 'month' | 'year' | 'total';

export const XBRL_ENTITY_SCHEME = 'https://tamrik.no/customers';
const ESRS_NAMESPACE = 'https://xbrl.efrag.org/taxonomy/esrs/2024';

export interface EsrsExportInput {
  userName: string;
  userEmail: string;
  organisation: string;
  periodStart: string;
  periodEnd: string;
  // The span of the environmental figures: the last 365 days.
  environmentStart: string;
  environmentEnd: string;
  totals: {
    energyKwh: number;
    co2Kg: number;
    waterLiters: number;
    gpuHours: number;
    datacenterAreaM2: number;
    tokensUsed: number;
    requestCount: number;
  };
}

export interface EsrsFact {
  element: string;
  value: string;
  unit: string;
  context: 'C_PERIOD' | 'C_LAST_365_DAYS';
  start: string;
  end: string;
}

const utcDate = (instant: Date) => instant.toISOString().slice(0, 10);

export function esrsPeriodRange(period: EsrsPeriod | string, now = new Date()): { start: string; end: string } {
  // The month's counts are read by the local calendar, so its context runs over those same dates; in
  // the first hours of a month east of UTC the UTC month would still be the one before.
  if (period === 'month') {
    const today = formatLocalDate(now);
    return { start: `${today.slice(0, 8)}01`, end: today };
  }
  const end = utcDate(now);
  const start = new Date(now.getTime());
  if (period === 'year') start.setFullYear(start.getFullYear() - 1);
  else start.setDate(start.getDate() - 365);
  return { start: utcDate(start), end };
}

export function last365Days(now = new Date()): { start: string; end: string } {
  return esrsPeriodRange('total', now);
}

// Plain decimals: two places from 1 up, six from 0.001, and below that as many as six significant
// digits need; 0 is 0.000000.
export function formatXbrlNumber(value: number): string {
  if (!Number.isFinite(value)) return '0';
  const abs = Math.abs(value);
  if (abs >= 1) return value.toFixed(2);
  if (abs >= 0.001 || abs === 0) return value.toFixed(6);
  const decimals = Math.min(100, 5 - Math.floor(Math.log10(abs)));
  return value.toFixed(decimals);
}

const integerText = (value: number) => (Number.isFinite(value) ? Math.round(value).toFixed(0) : '0');

// Characters that XML 1.0 does not allow anywhere in a document.
const XML_FORBIDDEN = /[^\t\n\r\u0020-\uD7FF\uE000-\uFFFD\u{10000}-\u{10FFFF}]/gu;

export function escapeXml(text: string): string {
  return text
    .replace(XML_FORBIDDEN, '')
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&apos;');
}

export function esrsFacts(input: EsrsExportInput): EsrsFact[] {
  const env = { context: 'C_LAST_365_DAYS' as const, start: input.environmentStart, end: input.environmentEnd };
  const period = { context: 'C_PERIOD' as const, start: input.periodStart, end: input.periodEnd };
  const t = input.totals;
  return [
    { element: 'esrs:EnergyConsumption', value: formatXbrlNumber(t.energyKwh), unit: 'kWh', ...env },
    { element: 'esrs:GrossDirectGHGEmissionsCO2Equivalents', value: formatXbrlNumber(t.co2Kg), unit: 'kg', ...env },
    { element: 'esrs:WaterWithdrawal', value: formatXbrlNumber(t.waterLiters), unit: 'L', ...env },
    { element: 'esrs:ComputeGpuHours', value: formatXbrlNumber(t.gpuHours), unit: 'h', ...env },
    { element: 'esrs:DatacenterFloorArea', value: formatXbrlNumber(t.datacenterAreaM2), unit: 'm2', ...env },
    { element: 'esrs:TokensConsumed', value: integerText(t.tokensUsed), unit: 'pure', ...period },
    { element: 'esrs:AiRequests', value: integerText(t.requestCount), unit: 'pure', ...period },
  ];
}

const MEASURES: [string, string][] = [
  ['kWh', 'utr:kWh'],
  ['kg', 'utr:kg'],
  ['L', 'utr:L'],
  ['h', 'utr:h'],
  ['m2', 'utr:m2'],
  ['pure', 'xbrli:pure'],
];

function contextLines(id: string, entity: string, start: string, end: string): string[] {
  return [
    `  <xbrli:context id="${id}">`,
    '    <xbrli:entity>',
    `      <xbrli:identifier scheme="${escapeXml(XBRL_ENTITY_SCHEME)}">${escapeXml(entity)}</xbrli:identifier>`,
    '    </xbrli:entity>',
    '    <xbrli:period>',
    `      <xbrli:startDate>${escapeXml(start)}</xbrli:startDate>`,
    `      <xbrli:endDate>${escapeXml(end)}</xbrli:endDate>`,
    '    </xbrli:period>',
    '  </xbrli:context>',
  ];
}

export function buildEsrsXbrl(input: EsrsExportInput): { xml: string; facts: EsrsFact[] } {
  const facts = esrsFacts(input);
  const entity = input.organisation || input.userName || input.userEmail || 'KVX user';
  const lines = [
    '<?xml version="1.0" encoding="UTF-8"?>',
    '<xbrli:xbrl',
    '    xmlns:xbrli="http://www.xbrl.org/2003/instance"',
    '    xmlns:xbrldi="http://xbrl.org/2006/xbrldi"',
    '    xmlns:iso4217="http://www.xbrl.org/2003/iso4217"',
    '    xmlns:utr="http://www.xbrl.org/2009/utr"',
    `    xmlns:esrs="${ESRS_NAMESPACE}">`,
    ...contextLines('C_PERIOD', entity, input.periodStart, input.periodEnd),
    ...contextLines('C_LAST_365_DAYS', entity, input.environmentStart, input.environmentEnd),
    ...MEASURES.map(
      ([id, measure]) => `  <xbrli:unit id="U_${id}"><xbrli:measure>${measure}</xbrli:measure></xbrli:unit>`,
    ),
    ...facts.map(
      (fact) =>
        `    <${fact.element} contextRef="${fact.context}" unitRef="U_${fact.unit}" decimals="6">${escapeXml(fact.value)}</${fact.element}>`,
    ),
    '</xbrli:xbrl>',
  ];
  return { xml: `${lines.join('\n')}\n`, facts };
}

export function buildEsrsCsv(input: EsrsExportInput): string {
  const organisation = quotedCsvText(input.organisation || input.userName || input.userEmail || '');
  const header = 'element,value,unit,context_period_start,context_period_end,organisation';
  const rows = esrsFacts(input).map((fact) =>
    [fact.element, fact.value, fact.unit, fact.start, fact.end, organisation].join(','),
  );
  return [header, ...rows].join('\n');
}
