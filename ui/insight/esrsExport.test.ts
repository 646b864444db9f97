import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { guardCsvText, quotedCsvText } from './csv';
import {
  buildEsrsCsv,
  buildEsrsXbrl,
  escapeXml,
  esrsPeriodRange,
  formatXbrlNumber,
  type EsrsExportInput,
} from './esrsExport';

const input = (organisation: string): EsrsExportInput => ({
  userName: 'Kari',
  userEmail: 'kari@example.no',
  organisation,
  periodStart: '2026-12-01',
  periodEnd: '2026-12-14',
  environmentStart: '2025-12-14',
  environmentEnd: '2026-12-14',
  totals: {
    energyKwh: 0,
    co2Kg: 2.5,
    waterLiters: 0.5,
    gpuHours: 0.0000123,
    datacenterAreaM2: 1e-9,
    tokensUsed: 1234567,
    requestCount: 42,
  },
});

const ORGANISATION = `A&B "Nord" <AS> 'x'`;

describe('XBRL numbers', () => {
  it.each([
    [0, '0.000000'],
    [2.5, '2.50'],
    [1234.5, '1234.50'],
    [-3, '-3.00'],
    [0.5, '0.500000'],
    [0.0123, '0.012300'],
    [0.001, '0.001000'],
    [0.0000123, '0.0000123000'],
    [0.000999, '0.000999000'],
    [1e-9, '0.00000000100000'],
    [Number.NaN, '0'],
    [Number.POSITIVE_INFINITY, '0'],
  ])('%s is written %s', (value, text) => {
    expect(formatXbrlNumber(value)).toBe(text);
    expect(text).not.toMatch(/e/i);
  });
});

describe('reporting periods', () => {
  const previous = process.env.TZ;
  afterEach(() => {
    process.env.TZ = previous;
  });
  it.each([
    ['month', '2026-12-14T12:00:00Z', 'UTC', '2026-12-01', '2026-12-14'],
    ['year', '2026-12-14T12:00:00Z', 'UTC', '2025-12-14', '2026-12-14'],
    ['total', '2026-12-14T12:00:00Z', 'UTC', '2025-12-14', '2026-12-14'],
    ['year', '2028-02-29T12:00:00Z', 'UTC', '2027-03-01', '2028-02-29'],
    ['total', '2028-02-29T12:00:00Z', 'UTC', '2027-03-01', '2028-02-29'],
    // The month follows the local calendar its counts were read by: 00:30 and 01:30 in Oslo on the 1st,
    // in winter and in summer time, while UTC still has the month before for some of them.
    ['month', '2026-12-31T23:30:00Z', 'Europe/Oslo', '2027-01-01', '2027-01-01'],
    ['month', '2027-01-01T00:30:00Z', 'Europe/Oslo', '2027-01-01', '2027-01-01'],
    ['month', '2026-06-30T22:30:00Z', 'Europe/Oslo', '2026-07-01', '2026-07-01'],
    ['month', '2026-06-30T23:30:00Z', 'Europe/Oslo', '2026-07-01', '2026-07-01'],
    ['month', '2026-07-14T12:00:00Z', 'America/New_York', '2026-07-01', '2026-07-14'],
    // The other periods keep UTC dates: 00:30 in Oslo on the 1st is still the 31st in UTC.
    ['year', '2026-12-31T23:30:00Z', 'Europe/Oslo', '2025-12-31', '2026-12-31'],
  ])('%s at %s in %s', (period, now, zone, start, end) => {
    process.env.TZ = zone;
    expect(esrsPeriodRange(period, new Date(now))).toEqual({ start, end });
  });
});

describe('CSV guard', () => {
  it.each([
    ['Nord AS', 'Nord AS'],
    ['=HYPERLINK("x")', `"'=HYPERLINK(""x"")"`],
    ['+47 22', `"'+47 22"`],
    ['-1', `"'-1"`],
    ['@SUM(A1)', `"'@SUM(A1)"`],
    ['\tcell', `"'\tcell"`],
    ['\rcell', `"'\rcell"`],
    ['a,b', '"a,b"'],
    ['say "hi"', '"say ""hi"""'],
    ['', ''],
  ])('%j is written %j', (text, field) => {
    expect(guardCsvText(text)).toBe(field);
  });
  it('always quotes the organisation and guards it inside the quotes', () => {
    expect(quotedCsvText('')).toBe('""');
    expect(quotedCsvText('=cmd')).toBe(`"'=cmd"`);
  });
});

describe('compliance export', () => {
  let dir: string;
  afterEach(() => rmSync(dir, { recursive: true, force: true }));
  const xmllint = (xml: string) => {
    dir = mkdtempSync(join(tmpdir(), 'xbrl-'));
    const file = join(dir, 'export.xbrl');
    writeFileSync(file, xml);
    execFileSync('xmllint', ['--noout', file]);
  };

  it('writes the XBRL document byte for byte, well-formed', () => {
    const { xml, facts } = buildEsrsXbrl(input(ORGANISATION));
    expect(xml).toBe(
      [
        '<?xml version="1.0" encoding="UTF-8"?>',
        '<xbrli:xbrl',
        '    xmlns:xbrli="http://www.xbrl.org/2003/instance"',
        '    xmlns:xbrldi="http://xbrl.org/2006/xbrldi"',
        '    xmlns:iso4217="http://www.xbrl.org/2003/iso4217"',
        '    xmlns:utr="http://www.xbrl.org/2009/utr"',
        '    xmlns:esrs="https://xbrl.efrag.org/taxonomy/esrs/2024">',
        '  <xbrli:context id="C_PERIOD">',
        '    <xbrli:entity>',
        '      <xbrli:identifier scheme="https://tamrik.no/customers">A&amp;B &quot;Nord&quot; &lt;AS&gt; &apos;x&apos;</xbrli:identifier>',
        '    </xbrli:entity>',
        '    <xbrli:period>',
        '      <xbrli:startDate>2026-12-01</xbrli:startDate>',
        '      <xbrli:endDate>2026-12-14</xbrli:endDate>',
        '    </xbrli:period>',
        '  </xbrli:context>',
        '  <xbrli:context id="C_LAST_365_DAYS">',
        '    <xbrli:entity>',
        '      <xbrli:identifier scheme="https://tamrik.no/customers">A&amp;B &quot;Nord&quot; &lt;AS&gt; &apos;x&apos;</xbrli:identifier>',
        '    </xbrli:entity>',
        '    <xbrli:period>',
        '      <xbrli:startDate>2025-12-14</xbrli:startDate>',
        '      <xbrli:endDate>2026-12-14</xbrli:endDate>',
        '    </xbrli:period>',
        '  </xbrli:context>',
        '  <xbrli:unit id="U_kWh"><xbrli:measure>utr:kWh</xbrli:measure></xbrli:unit>',
        '  <xbrli:unit id="U_kg"><xbrli:measure>utr:kg</xbrli:measure></xbrli:unit>',
        '  <xbrli:unit id="U_L"><xbrli:measure>utr:L</xbrli:measure></xbrli:unit>',
        '  <xbrli:unit id="U_h"><xbrli:measure>utr:h</xbrli:measure></xbrli:unit>',
        '  <xbrli:unit id="U_m2"><xbrli:measure>utr:m2</xbrli:measure></xbrli:unit>',
        '  <xbrli:unit id="U_pure"><xbrli:measure>xbrli:pure</xbrli:measure></xbrli:unit>',
        '    <esrs:EnergyConsumption contextRef="C_LAST_365_DAYS" unitRef="U_kWh" decimals="6">0.000000</esrs:EnergyConsumption>',
        '    <esrs:GrossDirectGHGEmissionsCO2Equivalents contextRef="C_LAST_365_DAYS" unitRef="U_kg" decimals="6">2.50</esrs:GrossDirectGHGEmissionsCO2Equivalents>',
        '    <esrs:WaterWithdrawal contextRef="C_LAST_365_DAYS" unitRef="U_L" decimals="6">0.500000</esrs:WaterWithdrawal>',
        '    <esrs:ComputeGpuHours contextRef="C_LAST_365_DAYS" unitRef="U_h" decimals="6">0.0000123000</esrs:ComputeGpuHours>',
        '    <esrs:DatacenterFloorArea contextRef="C_LAST_365_DAYS" unitRef="U_m2" decimals="6">0.00000000100000</esrs:DatacenterFloorArea>',
        '    <esrs:TokensConsumed contextRef="C_PERIOD" unitRef="U_pure" decimals="6">1234567</esrs:TokensConsumed>',
        '    <esrs:AiRequests contextRef="C_PERIOD" unitRef="U_pure" decimals="6">42</esrs:AiRequests>',
        '</xbrli:xbrl>',
        '',
      ].join('\n'),
    );
    expect(facts).toHaveLength(7);
    xmllint(xml);
  });

  it('removes the characters XML forbids, so the document stays well-formed', () => {
    const { xml } = buildEsrsXbrl(input('Nord\u0000\u0007 AS\u001b\uFFFE\n'));
    expect(xml).toContain('>Nord AS\n</xbrli:identifier>');
    xmllint(xml);
    expect(escapeXml('\u0001a&b')).toBe('a&amp;b');
  });

  it('names the user when there is no organisation, and "KVX user" when nothing is known', () => {
    expect(buildEsrsXbrl({ ...input(''), userName: '', userEmail: '' }).xml).toContain('>KVX user</xbrli:identifier>');
    expect(
      buildEsrsCsv({ ...input(''), userName: '', userEmail: '' })
        .split('\n')[1]
        .endsWith(',""'),
    ).toBe(true);
  });

  it('writes the CSV byte for byte: eight lines, the organisation quoted, no final line break', () => {
    expect(buildEsrsCsv(input(ORGANISATION))).toBe(
      [
        'element,value,unit,context_period_start,context_period_end,organisation',
        `esrs:EnergyConsumption,0.000000,kWh,2025-12-14,2026-12-14,"A&B ""Nord"" <AS> 'x'"`,
        `esrs:GrossDirectGHGEmissionsCO2Equivalents,2.50,kg,2025-12-14,2026-12-14,"A&B ""Nord"" <AS> 'x'"`,
        `esrs:WaterWithdrawal,0.500000,L,2025-12-14,2026-12-14,"A&B ""Nord"" <AS> 'x'"`,
        `esrs:ComputeGpuHours,0.0000123000,h,2025-12-14,2026-12-14,"A&B ""Nord"" <AS> 'x'"`,
        `esrs:DatacenterFloorArea,0.00000000100000,m2,2025-12-14,2026-12-14,"A&B ""Nord"" <AS> 'x'"`,
        `esrs:TokensConsumed,1234567,pure,2026-12-01,2026-12-14,"A&B ""Nord"" <AS> 'x'"`,
        `esrs:AiRequests,42,pure,2026-12-01,2026-12-14,"A&B ""Nord"" <AS> 'x'"`,
      ].join('\n'),
    );
    expect(buildEsrsCsv(input('=1+1')).split('\n')[1].endsWith(`,"'=1+1"`)).toBe(true);
    // Control characters stay in the CSV, inside the quotes.
    expect(buildEsrsCsv(input('Nord\u0007 AS')).split('\n')[7]).toBe(
      'esrs:AiRequests,42,pure,2026-12-01,2026-12-14,"Nord\u0007 AS"',
    );
  });
});
