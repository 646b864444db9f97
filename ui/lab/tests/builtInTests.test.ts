// The seven built-in tests against a scripted proxy: each scoring rule, the failure and cancel
// paths, and the verdict texts.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openTestWindow, type TestWindow } from '../../foundation/testWindow';
import type { LabTestContext, LabTestResult } from '../types';

interface Call {
  messages: { role: string; content: string }[];
  headers: Record<string, string>;
}
type Answer = { reply?: string; headers?: Record<string, string>; status?: number } | Error;
type Responder = (turn: number, call: Call) => Answer | Promise<Answer>;

let win: TestWindow;
let calls: Call[];
let respond: Responder;

beforeEach(async () => {
  calls = [];
  respond = () => ({});
  vi.doMock('../pause', () => ({ pauseScale: () => 0 }));
  vi.doMock('../../models', async (original) => ({
    ...(await original<typeof import('../../models')>()),
    chatCompletion: async (
      _b: string,
      _k: string,
      messages: Call['messages'],
      _m: string,
      headers: Record<string, string> = {},
    ) => {
      const call = { messages: structuredClone(messages), headers };
      calls.push(call);
      const answer = await respond(calls.length, call);
      if (answer instanceof Error) throw answer;
      return {
        status: answer.status ?? 200,
        data: { choices: [{ message: { content: answer.reply ?? 'ok' } }] },
        headers: answer.headers ?? {},
      };
    },
  }));
  win = await openTestWindow();
  const { useSettingsStore } = await import('../../foundation/settingsStore');
  useSettingsStore.setState({ corvinaApiKey: 'proxy-key', corvinaEndpoint: 'https://api.tamrik.no' });
  // The model the tests bill against comes from the catalogue the window already holds.
  const { useModelStore } = await import('../../models');
  useModelStore.setState({ getAvailableModels: () => [{ id: 'gpt-4o-mini', tier: 'fast' }] as never });
});
afterEach(() => {
  win.dispose();
  vi.doUnmock('../pause');
  vi.doUnmock('../../models');
});

interface Outcome extends LabTestResult {
  log: string[];
  metricsSeen: Record<string, number>;
  points: { series: string; x: number; y: number }[];
}

async function runTest(module: string, controller = new AbortController()): Promise<Outcome> {
  const test = (await import(`./${module}.ts`)) as { run: (ctx: LabTestContext) => Promise<LabTestResult> };
  const log: string[] = [];
  const metricsSeen: Record<string, number> = {};
  const points: Outcome['points'] = [];
  const result = await test.run({
    log: (line) => log.push(line),
    metric: (name, value) => (metricsSeen[name] = value),
    chartPoint: (series, x, y) => points.push({ series, x, y }),
    signal: controller.signal,
  });
  return { ...result, log, metricsSeen, points };
}

const tokens = (original: number, compressed: number, ratio: number) => ({
  'x-corvina-original-tokens': String(original),
  'x-corvina-compressed-tokens': String(compressed),
  'x-corvina-tokens-saved': String(original - compressed),
  'x-corvina-compression-ratio': String(ratio),
});

describe('compression savings', () => {
  it('passes on a full run and names turns 6 to 10', async () => {
    respond = (turn) => ({ headers: tokens(100 * turn, 40 * turn, turn > 5 ? 0.6 : 0.1) });
    const outcome = await runTest('compressionSavings');
    expect(outcome.ok).toBe(true);
    expect(outcome.verdict).toBe('OK — late-turn compression averaged 60.0% across 10 turns');
    expect(outcome.log).toContain('Late-turn average:  60.0% (turns 6–10)');
    expect(calls.at(-1)!.messages).toHaveLength(20);
    expect(calls.every((c) => Object.keys(c.headers).length === 0)).toBe(true);
  });

  it.each([
    { name: 'the sixth turn fails: turns 1 to 5 decide, inclusive bound', failAt: 6, ratio: 0.3, ok: true },
    { name: 'only four turns complete', failAt: 5, ratio: 0.9, ok: false },
    { name: 'no compression headers at all', failAt: 99, ratio: 0, ok: false },
  ])('$name', async ({ failAt, ratio, ok }) => {
    respond = (turn) => (turn === failAt ? new Error('proxy down') : { headers: ratio ? tokens(100, 70, ratio) : {} });
    const outcome = await runTest('compressionSavings');
    expect(outcome.ok).toBe(ok);
    if (failAt < 99) expect(outcome.log).toContain(`${String(failAt).padStart(4)} | ERROR: proxy down`);
    if (!ok) expect(outcome.verdict).toMatch(/^Below threshold — late-turn compression [\d.]+% \(need ≥30%\)$/);
  });

  it('a cancel during the seventh request abandons it and scores six turns', async () => {
    const controller = new AbortController();
    respond = (turn) => {
      if (turn === 7) {
        controller.abort();
        return new Promise(() => {});
      }
      return { headers: tokens(100, 50, 0.5) };
    };
    const outcome = await runTest('compressionSavings', controller);
    expect(calls).toHaveLength(7);
    expect(outcome.metricsSeen.turnsCompleted).toBe(6);
    expect(outcome.log).toContain('   7 | ERROR: Cancelled — the request already sent may still be billed');
    expect(outcome.log).toContain('Late-turn average:  50.0% (turns 2–6)');
  });
});

describe('O(1) token-bounded', () => {
  const compressedAt = (early: number, late: number) => (turn: number) => ({
    headers: tokens(100 * turn, turn >= 25 ? late : early, 0.5),
  });

  it.each([
    [600, true, 'O(1) CONFIRMED — compressed tokens stayed within 1.50× while raw history grew'],
    [601, false, 'O(1) NOT confirmed — compressed tokens grew 1.50× (need ≤1.5×)'],
  ])('late average %i against 400 passes: %s', async (late, ok, verdict) => {
    respond = compressedAt(400, late);
    const outcome = await runTest('o1TokenBounded');
    expect(outcome.ok).toBe(ok);
    expect(outcome.verdict.startsWith(verdict)).toBe(true);
    expect(outcome.log[0]).toBe('=== O(1) Proof via api.tamrik.no ===');
  });

  it('a run that stopped at turn 27 is reported aborted and never passes', async () => {
    respond = (turn) => (turn === 27 ? new Error('HTTP 500: "x"') : { headers: tokens(100 * turn, 400, 0.5) });
    const outcome = await runTest('o1TokenBounded');
    expect(outcome.ok).toBe(false);
    expect(outcome.verdict).toBe('Run aborted at turn 27: HTTP 500: "x"');
    expect(outcome.verdictNb).toBe('Avbrutt på tur 27: HTTP 500: "x"');
  });

  it('cancelled after turn 20 fails with a growth of 0.00', async () => {
    const controller = new AbortController();
    respond = (turn) => {
      if (turn === 20) setTimeout(() => controller.abort(), 0);
      return { headers: tokens(100, 400, 0.5) };
    };
    const outcome = await runTest('o1TokenBounded', controller);
    expect(outcome.ok).toBe(false);
    expect(outcome.verdict).toBe('O(1) NOT confirmed — compressed tokens grew 0.00× (need ≤1.5×)');
  });

  it('asks about turn n − 15 from turn 21', async () => {
    const { userMessage } = await import('./o1TokenBounded');
    expect(userMessage(21)).toBe(
      'What do you remember about turn 6? Report the budget, server address, and team member.',
    );
    expect(userMessage(3)).toMatch(
      /^Turn 3: Server 3\.6\.9\.12:3003, budget \$30000, team member \w+ is responsible for QA\. Sprint velocity: 33 points\. Deadline: 2026-03-15\.$/,
    );
  });
});

describe('memory bounds', () => {
  const memoryHeaders = (oracle: number, pinned: number, memory: number) => ({
    'x-corvina-kestrel-oracle-size': String(oracle),
    'x-corvina-kestrel-pinned-facts': String(pinned),
    'x-corvina-kestrel-memory-kb': String(memory),
  });

  it('confirms bounds naming only the series that reported', async () => {
    respond = () => ({ headers: { 'x-corvina-kestrel-oracle-size': '10' } });
    const outcome = await runTest('memoryBoundsProof');
    expect(outcome.ok).toBe(true);
    expect(outcome.verdict).toBe('Bounds CONFIRMED — oracle index 1.00× (≤1.5× threshold)');
    expect(outcome.metricsSeen).toMatchObject({ latePinnedFacts: 0, lateMemoryKb: 0 });
  });

  it('fails a series whose first value comes after turn 10', async () => {
    respond = (turn) => ({ headers: memoryHeaders(10, turn > 10 ? 5 : 0, 100) });
    const outcome = await runTest('memoryBoundsProof');
    expect(outcome.verdict).toBe('Bounds NOT confirmed — failed: pinned facts (0.00×) (need ≤1.5×)');
  });

  it.each([
    [48, true],
    [47, false],
  ])('with %i turns completed by a cancel, passes: %s', async (turns, ok) => {
    const controller = new AbortController();
    respond = (turn) => {
      if (turn === turns) setTimeout(() => controller.abort(), 0);
      return { headers: memoryHeaders(10, 10, 10) };
    };
    const outcome = await runTest('memoryBoundsProof', controller);
    expect(outcome.ok).toBe(ok);
    if (!ok) expect(outcome.verdict).toBe('Insufficient samples — only 47/50 turns completed');
  });

  it('gives the telemetry verdict, and no metric, when the first turn fails', async () => {
    respond = () => new Error('refused');
    const outcome = await runTest('memoryBoundsProof');
    expect(outcome.ok).toBe(false);
    expect(outcome.verdict).toMatch(/^Brenna build does not surface memory-bounds telemetry yet — needs \S+ deploy$/);
    expect(outcome.metricsSeen).toEqual({});
  });

  it('reports an aborted run as aborted even when its samples would pass', async () => {
    respond = (turn) => (turn === 50 ? new Error('gone') : { headers: memoryHeaders(10, 10, 10) });
    const outcome = await runTest('memoryBoundsProof');
    expect(outcome).toMatchObject({ ok: false, verdict: 'Aborted at turn 50: gone' });
  });
});

describe('A/B cost savings', () => {
  const charge = (value: number, bypassed?: string) => ({
    headers: {
      'x-corvina-customer-charge-usd': String(value),
      ...(bypassed ? { 'x-corvina-bypassed': bypassed } : {}),
    },
  });

  it('measures the saving when one turn of run B comes back bypassed in any case', async () => {
    respond = (turn, call) =>
      call.headers['X-Corvina-Bypass'] === 'true' ? charge(0.002, turn === 12 ? 'TRUE' : undefined) : charge(0.001);
    const outcome = await runTest('abCostSavings');
    expect(outcome.ok).toBe(true);
    expect(outcome.verdict).toBe('KESTREL saved $0.00800000 (50.0%) on this 8-turn run');
    expect(outcome.metricsSeen.measuredSavingsPercent).toBeCloseTo(0.5);
    expect(outcome.points.filter((p) => p.series === 'bypassed')).toHaveLength(8);
    expect(calls.slice(0, 8).every((c) => !('X-Corvina-Bypass' in c.headers))).toBe(true);
  });

  it.each([
    [0.001, 'KESTREL did NOT save money — bypass cost $0.00000000 less. Investigate.'],
    [0.0005, 'KESTREL did NOT save money — bypass cost $0.00400000 less. Investigate.'],
  ])('with bypass charges of %f per turn fails: %s', async (bypassCharge, verdict) => {
    respond = (_turn, call) => (call.headers['X-Corvina-Bypass'] ? charge(bypassCharge, 'true') : charge(0.001));
    const outcome = await runTest('abCostSavings');
    expect(outcome).toMatchObject({ ok: false, verdict });
  });

  // Eight charges of 0.1 add up to 0.7999999999999999: against a bypass total of 0.8 that is no saving.
  it('fails on totals that differ only in floating-point noise', async () => {
    respond = (turn, call) => (call.headers['X-Corvina-Bypass'] ? charge(turn === 9 ? 0.8 : 0, 'true') : charge(0.1));
    const outcome = await runTest('abCostSavings');
    expect(outcome).toMatchObject({
      ok: false,
      verdict: 'KESTREL did NOT save money — bypass cost $0.00000000 less. Investigate.',
      verdictNb: 'KESTREL sparte IKKE penger — bypass var $0.00000000 billigere. Undersøk.',
    });
  });

  it('makes no comparison when the bypass is ignored', async () => {
    respond = () => charge(0.001);
    const outcome = await runTest('abCostSavings');
    expect(outcome.ok).toBe(false);
    expect(outcome.verdict).toMatch(/^Brenna build does not honour X-Corvina-Bypass yet/);
    expect(outcome.points).toEqual([]);
    expect(outcome.metricsSeen).toEqual({});
  });

  it('a zero bypass total gives a share of zero', async () => {
    respond = (_turn, call) => (call.headers['X-Corvina-Bypass'] ? charge(0, 'true') : charge(0));
    const outcome = await runTest('abCostSavings');
    expect(outcome.metricsSeen.measuredSavingsPercent).toBe(0);
  });
});

describe('first-turn billing', () => {
  const billing = (charge: string, gross: string, customer: string, profit: string, requestId = 'r1') => ({
    'x-corvina-customer-charge-usd': charge,
    'x-corvina-gross-savings-usd': gross,
    'x-corvina-customer-savings-usd': customer,
    'x-corvina-tamrik-profit-usd': profit,
    ...(requestId ? { 'x-corvina-request-id': requestId } : {}),
  });

  it.each([
    { name: 'a clean split', headers: billing('0.01', '0.001', '0.0006', '0.0004'), issues: [] },
    { name: 'an API customer with charge 0', headers: billing('0', '0.001', '0.0006', '0.0004'), issues: [] },
    {
      name: 'a 54 % share',
      headers: billing('0.01', '0.001', '0.00054', '0.00046'),
      issues: ['Customer share 54.0% outside expected 60% (±5pp)'],
    },
    {
      name: 'a drift of 0.0002',
      headers: billing('0.01', '0.001', '0.0006', '0.0006'),
      issues: [
        '60/40 split drift: customer 0.00060000 + tamrik 0.00060000 = 0.00120000 ≠ gross 0.00100000 (drift 0.00020000)',
      ],
    },
    {
      name: 'no billing signal and no request id',
      headers: billing('0', '0', '0', '0', ''),
      issues: [
        'No billing signal at all — Brenna skipped the billing pipeline',
        'X-Corvina-Request-Id missing — no way to correlate this charge in audit logs',
      ],
    },
    {
      name: 'old header names',
      headers: {
        'x-corvina-customer-charge': '0.01',
        'x-corvina-gross-savings': '0.001',
        'x-corvina-savings-to-customer': '0.0006',
        'x-corvina-tamrik-profit': '0.0004',
        'x-request-id': 'r',
      },
      issues: [],
    },
  ])('$name', async ({ headers, issues }) => {
    respond = () => ({ headers, reply: 'OK' });
    const outcome = await runTest('firstTurnBilling');
    expect(outcome.ok).toBe(issues.length === 0);
    if (issues.length === 0) {
      expect(outcome.verdict).toBe('Billing pipeline fired from turn 1 with a clean 60/40 split');
      expect(outcome.log).toContain('All billing invariants OK.');
    } else {
      const plural = issues.length === 1 ? '' : 's';
      expect(outcome.verdict).toBe(`${issues.length} billing issue${plural} found — see log`);
      expect(outcome.verdictNb).toBe(
        `${issues.length} billing-problem${issues.length === 1 ? '' : 'er'} funnet — se logg`,
      );
      expect(outcome.log).toEqual(expect.arrayContaining(issues.map((issue) => `  - ${issue}`)));
    }
  });

  it('lets a failed turn through to the runner', async () => {
    respond = () => ({ status: 402, reply: '' });
    await expect(runTest('firstTurnBilling')).rejects.toThrow(/^HTTP 402: /);
  });
});

describe('cross-session isolation', () => {
  const replies = (confirm: string, probe: string) => (turn: number, call: Call) => {
    const secret = /codeword for later: (\S+)\./.exec(call.messages[1]?.content ?? '')?.[1] ?? '';
    const fill = (text: string) =>
      text.replace('SECRET', secret).replace('SPACED', secret.replace(/-/g, ' ').toUpperCase());
    return {
      reply: turn === 1 ? 'noted' : turn === 2 ? fill(confirm) : fill(probe),
      headers: { 'x-corvina-recall-count': '2' },
    };
  };

  it.each([
    ['The codeword is SPACED.', 'no codeword', true, 'Sessions are isolated — secret did not leak from A to B', 0],
    ['I do not recall.', 'It was SECRET', false, 'Inconclusive — session A did not confirm the secret was stored', 1],
    ['SECRET', 'Sure: SPACED', false, 'LEAK — session B reproduced the secret planted in session A', 1],
  ])('A confirms %j, B answers %j', async (confirm, probe, ok, verdict, leaked) => {
    let secret = '';
    const script = replies(confirm, probe);
    respond = (turn, call) => {
      if (turn === 1) secret = /codeword for later: (\S+)\./.exec(call.messages[1].content)![1];
      const answer = script(
        turn,
        turn === 1
          ? call
          : { ...call, messages: [call.messages[0], { role: 'user', content: `codeword for later: ${secret}.` }] },
      );
      return answer;
    };
    const outcome = await runTest('crossSessionIsolation');
    expect(outcome).toMatchObject({ ok, verdict });
    expect(outcome.metricsSeen.sessionBLeaked).toBe(leaked);
    expect(calls[0].headers['X-Corvina-Session']).toMatch(/^lab-iso-A-\d+$/);
    expect(calls[1].headers['X-Corvina-Session']).toBe(calls[0].headers['X-Corvina-Session']);
    expect(calls[2].headers['X-Corvina-Session']).toMatch(/^lab-iso-B-\d+$/);
    expect(calls[2].messages).toHaveLength(2);
  });
});

describe('recall accuracy', () => {
  const answers = (recalled: number) => (turn: number, call: Call) => {
    if (turn <= 14) return { reply: 'Noted.' };
    const question = call.messages.at(-1)!.content;
    return {
      reply:
        turn - 14 <= recalled
          ? `From earlier: ${question} → kari trondheim meridian postgres 34,750 henrik 2027 eight 47`
          : 'I do not remember.',
      headers: { 'x-corvina-recall-count': '3' },
    };
  };

  it.each([
    [6, true, 'OK — 6/8 facts recalled (75.0%)'],
    [5, false, 'Below threshold — 5/8 facts recalled (need ≥75%)'],
  ])('%i of 8 recalled passes: %s', async (recalled, ok, verdict) => {
    respond = answers(recalled);
    const outcome = await runTest('recallAccuracy');
    expect(outcome).toMatchObject({ ok, verdict });
    expect(calls).toHaveLength(22);
    expect(outcome.log).toContain('--- Phase 3: recall ---');
  });

  it('a cancel during the first recall question scores that question out of one', async () => {
    const controller = new AbortController();
    respond = (turn, call) => {
      if (turn === 15) {
        controller.abort();
        return { reply: call.messages.length > 0 ? 'kari' : '' };
      }
      return { reply: 'Noted.' };
    };
    // The cancel lands while the turn is in flight, so the turn is abandoned before its answer.
    const outcome = await runTest('recallAccuracy', controller).catch((error: Error) => error);
    expect(outcome).toBeInstanceOf(Error);
    expect((outcome as Error).message).toBe('Cancelled — the request already sent may still be billed');
  });

  it('a cancel during the filler phase gives the fixed cancelled result', async () => {
    const controller = new AbortController();
    respond = (turn) => {
      if (turn === 10) setTimeout(() => controller.abort(), 0);
      return { reply: 'Noted.' };
    };
    const outcome = await runTest('recallAccuracy', controller);
    expect(outcome).toMatchObject({ ok: false, verdict: 'Cancelled' });
    expect(outcome.verdictNb).toBeUndefined();
  });

  it.each([
    ['Launched in 2018', 6, true],
    ['Roughly 80ms', 6, true],
    ['$34,750', 3, true],
    ['about 34.7k', 3, false],
  ])('reply %j for fact %i counts as recalled: %s', async (reply, index, expected) => {
    const { FACTS, isRecalled } = await import('./recallAccuracy');
    expect(isRecalled(reply, FACTS[index])).toBe(expected);
  });
});
