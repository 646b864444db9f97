import { afterEach, describe, expect, it, vi } from 'vitest';
import { mergeQvs, parseCorvinaHeaders, parseQvsBody, parseRecallSources, streamedMetricFields } from './headerParser';

const b64 = (text: string) => btoa(String.fromCharCode(...new TextEncoder().encode(text)));

afterEach(() => vi.restoreAllMocks());

describe('parseCorvinaHeaders', () => {
  it('gives a complete record of defaults without any proxy header', () => {
    const m = parseCorvinaHeaders({ 'content-type': 'text/event-stream' });
    expect(m).toMatchObject({
      tokensSaved: 0,
      listpriceUsd: 0,
      tier: '',
      customerType: 'credit',
      mode: 'normal',
      balanceAfter: null,
      balanceEstimated: false,
      recallKeywords: [],
      recallSources: [],
      requestId: '',
    });
    expect(m.qvs).toEqual({
      confidence: 0,
      level: '',
      sources: [],
      alignment: '',
      alignmentChecks: [],
      processId: '',
      processSteps: [],
      sourceCount: 0,
    });
  });

  type Row = [string, Record<string, string>, (m: ReturnType<typeof parseCorvinaHeaders>) => unknown, unknown];
  it.each<Row>([
    ['count stops at the first other character', { 'x-corvina-tokens-saved': '12.7' }, (m) => m.tokensSaved, 12],
    ['count keeps a sign', { 'X-Corvina-Recall-Count': '-3' }, (m) => m.recallCount, -3],
    ['count without digits', { 'x-corvina-memory-usage': 'abc' }, (m) => m.memoryUsage, 0],
    ['decimal with exponent', { 'x-corvina-compression-ratio': '8.5e-1x' }, (m) => m.compressionRatio, 0.85],
    [
      'newer money name present but empty wins',
      { 'x-corvina-customer-charge-usd': '', 'x-corvina-customer-charge': '0.02' },
      (m) => m.customerCharge,
      0,
    ],
    [
      'older money name when the newer is absent',
      { 'x-corvina-customer-charge': '0.02' },
      (m) => m.customerCharge,
      0.02,
    ],
    ['negative money reads 0', { 'x-corvina-gross-savings': '-0.5' }, (m) => m.grossSavings, 0],
    [
      'savings-to-customer is the older name',
      { 'x-corvina-savings-to-customer': '0.4' },
      (m) => m.customerSavings,
      0.4,
    ],
    ['balance kept negative', { 'x-corvina-balance-after': '-1.25' }, (m) => m.balanceAfter, -1.25],
    ['balance not a number', { 'x-corvina-balance-after': 'n/a' }, (m) => m.balanceAfter, null],
    ['balance empty', { 'x-corvina-balance-after': '' }, (m) => m.balanceAfter, null],
    ['mode is case-sensitive', { 'x-corvina-mode': 'Passive' }, (m) => m.mode, 'normal'],
    ['mode of the set', { 'x-corvina-mode': 'first-turn' }, (m) => m.mode, 'first-turn'],
    ['customer type API in capitals', { 'x-corvina-customer-type': 'API' }, (m) => m.customerType, 'credit'],
    ['customer type api', { 'x-corvina-customer-type': 'api' }, (m) => m.customerType, 'api'],
    ['flag YES with blanks', { 'x-corvina-balance-estimated': '  YES ' }, (m) => m.balanceEstimated, true],
    ['flag 2', { 'x-corvina-balance-estimated': '2' }, (m) => m.balanceEstimated, false],
    [
      'comma list drops blank pieces',
      { 'x-corvina-recall-keywords': ' tax , ,vat,  ,' },
      (m) => m.recallKeywords,
      ['tax', 'vat'],
    ],
    [
      'step list as JSON',
      { 'x-corvina-qvs-process-steps': '["retrieve","verify"]' },
      (m) => m.qvs.processSteps,
      ['retrieve', 'verify'],
    ],
    [
      'step list as commas',
      { 'x-corvina-qvs-process-steps': 'retrieve, verify' },
      (m) => m.qvs.processSteps,
      ['retrieve', 'verify'],
    ],
    [
      'step list bad JSON keeps the bracket',
      { 'x-corvina-qvs-process-steps': '[retrieve, verify' },
      (m) => m.qvs.processSteps,
      ['[retrieve', 'verify'],
    ],
    [
      'compliance OK in capitals is left out',
      { 'x-corvina-qvs-compliance': 'OK' },
      (m) => 'compliance' in m.qvs,
      false,
    ],
    ['compliance ok', { 'x-corvina-qvs-compliance': 'ok' }, (m) => m.qvs.compliance, 'ok'],
    ['JSON array header not an array', { 'x-corvina-qvs-sources': '{"a":1}' }, (m) => m.qvs.sources, []],
    [
      'request id falls back to X-Request-Id',
      { 'x-corvina-request-id': '', 'x-request-id': 'r-9' },
      (m) => m.requestId,
      'r-9',
    ],
    ['lookup ignores letter case', { 'X-CORVINA-TIER': 'gold' }, (m) => m.tier, 'gold'],
  ])('%s', (_name, headers, pick, expected) => {
    expect(pick(parseCorvinaHeaders(headers))).toEqual(expected);
  });
});

describe('parseRecallSources', () => {
  it('keeps non-ASCII snippets unchanged and drops what the rules drop', () => {
    const value = b64(
      JSON.stringify([
        { snippet: 'Skatt på bær – «ærlig» 🚀', turnNumber: 3, score: 0.9, ts: '2026-01-01T00:00:00Z', extra: 1 },
        { snippet: 'turn as text', turnNumber: '4' },
        { snippet: '' },
        null,
        'plain',
      ]),
    );
    expect(parseRecallSources(value)).toEqual([
      { snippet: 'Skatt på bær – «ærlig» 🚀', turnNumber: 3, score: 0.9, ts: '2026-01-01T00:00:00Z' },
      { snippet: 'turn as text' },
    ]);
  });

  it('gives an empty list with one warning for bad Base64 or bad UTF-8, and none for an object', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(parseRecallSources('@@not base64@@')).toEqual([]);
    expect(parseRecallSources(btoa('\xff\xfe'))).toEqual([]);
    expect(warn).toHaveBeenCalledTimes(2);
    expect(String(warn.mock.calls[0][0])).toBe('[headerParser] parseRecallSources failed:');
    warn.mockClear();
    expect(parseRecallSources(b64('{"snippet":"x"}'))).toEqual([]);
    expect(parseRecallSources('   ')).toEqual([]);
    expect(warn).not.toHaveBeenCalled();
  });
});

describe('trust data', () => {
  it('reads a _qvs body, skipping keys of the wrong type', () => {
    expect(
      parseQvsBody({
        confidence: { score: 85, level: 7 },
        alignment: { status: 'aligned', checks: 'no' },
        sources: [{ a: 1 }, 2, 'x'],
        process: { id: 'p1', steps: ['a', { name: 'b' }, { other: 1 }, ''] },
        compliance: 'OK',
        sources_status: 'validated',
        data_source: 'mixed',
        data_source_breakdown: { kestrel_pct: 40, training_pct: '60' },
      }),
    ).toEqual({
      confidence: 85,
      alignment: 'aligned',
      sources: [{ a: 1 }, 2, 'x'],
      sourceCount: 3,
      processId: 'p1',
      processSteps: ['a', 'b'],
      sourcesStatus: 'validated',
      dataSource: 'mixed',
    });
  });

  it('lays a body with confidence above 0 over the header reading, and ignores one with 0', () => {
    const header = parseCorvinaHeaders({ 'x-corvina-qvs-confidence': '60', 'x-corvina-qvs-level': 'medium' }).qvs;
    const merged = mergeQvs(header, { _qvs: { confidence: { score: 85 }, sources: [1, 2, 3] } });
    expect(merged).toMatchObject({ confidence: 85, level: 'medium', sources: [1, 2, 3], sourceCount: 3 });
    expect(mergeQvs(header, { _qvs: { confidence: { score: 0 }, sources: [1] } })).toEqual(header);
    expect(mergeQvs(null, { choices: [] })).toBeUndefined();
  });

  it('copies a streamed reading only where it carries something, firstTurn by the rule', () => {
    const m = parseCorvinaHeaders({
      'x-corvina-tokens-saved': '40',
      'x-corvina-customer-charge-usd': '0.01',
      'x-corvina-recall-count': '2',
    });
    const fields = streamedMetricFields(m, true);
    expect(fields).toMatchObject({
      tokensSaved: 40,
      customerCharge: 0.01,
      recallCount: 2,
      firstTurn: false,
      mode: 'normal',
    });
    expect(fields).not.toHaveProperty('tier');
    expect(fields).not.toHaveProperty('qvsData');
    expect(fields).not.toHaveProperty('balanceAfter');
    expect(streamedMetricFields(parseCorvinaHeaders({}), true).firstTurn).toBe(true);
  });
});
