import { describe, expect, it } from 'vitest';
import type { Message } from '../foundation/chatStore';
import {
  alignmentSummary,
  checkName,
  compressionPercent,
  compressionTone,
  debitedAfterBonus,
  directSavings,
  estimateCost,
  isWebAddress,
  modeNotice,
  providerDisplayName,
  trustLevel,
} from './messageFigures';

const msg = (id: string, role: Message['role'], content: string): Message => ({
  id,
  convId: 'c',
  role,
  content,
  ts: '2026-01-01T00:00:00Z',
  tokensSaved: 0,
  recallCount: 0,
});

describe('compression share', () => {
  it.each<[number | undefined, number | null, string | null]>([
    [0.35, 35, 'warning'],
    [35, 35, 'warning'],
    [0.5, 50, 'success'],
    [1, 99, 'success'],
    [0.004, 0, 'accent'],
    [0, null, null],
    [-2, null, null],
    [undefined, null, null],
  ])('ratio %s shows %s%% in %s', (ratio, pct, tone) => {
    expect(compressionPercent(ratio)).toBe(pct);
    if (pct !== null) expect(compressionTone(pct)).toBe(tone);
  });
});

describe('savings', () => {
  it('direct savings and the bonus never go below zero', () => {
    expect(directSavings({ costWithCorvina: 0.002, costWithoutCorvina: 0.005 })).toBeCloseTo(0.003);
    expect(directSavings({ costWithCorvina: 0.005, costWithoutCorvina: 0.005 })).toBe(0);
    expect(debitedAfterBonus(0.01, 0.015)).toBe(0);
  });
});

describe('cost comparison', () => {
  const model = { inputPricePer1k: 1, outputPricePer1k: 2 };
  const list = [msg('u', 'user', 'x'.repeat(4000)), msg('a', 'assistant', 'y'.repeat(2000))];
  it('prices the prompt with the ratio taken off and the answer whole', () => {
    expect(estimateCost(list, 'a', model, 0.91)).toEqual({ without: 1 + 1, withProxy: expect.closeTo(0.09 + 1, 9) });
    expect(estimateCost(list, 'a', model, 5)?.withProxy).toBeCloseTo(0.01 + 1);
  });
  it.each<[string, Message[], string, typeof model | undefined]>([
    ['model not in the list', list, 'a', undefined],
    ['no user message before', [list[1]], 'a', model],
    ['not an answer', list, 'u', model],
    ['unknown id', list, 'zz', model],
    ['both empty', [msg('u', 'user', ''), msg('a', 'assistant', '')], 'a', model],
    ['free model', list, 'a', { inputPricePer1k: 0, outputPricePer1k: Number.NaN }],
  ])('hidden: %s', (_name, messages, id, m) => {
    expect(estimateCost(messages, id, m, 0.91)).toBeNull();
  });
});

describe('mode notice', () => {
  it.each<[Parameters<typeof modeNotice>[0], string | null, string]>([
    [{ mode: 'passive', firstTurn: true }, 'corvinaMode.firstTurnBadge', ''],
    [{ mode: 'passive', balanceEstimated: true }, 'corvinaMode.balanceEstimatedLabel', ''],
    [{ mode: 'degraded', billingDegradedReason: ' ledger ' }, 'corvinaMode.degradedBadge', 'ledger'],
    [{ mode: 'degraded', billingDegradedReason: '   ' }, 'corvinaMode.degradedBadge', ''],
    [{ mode: 'normal' }, null, ''],
    [{}, null, ''],
  ])('%j', (fields, label, extra) => {
    const info = modeNotice(fields);
    expect(info?.labelKey ?? null).toBe(label);
    if (info) expect(info.extra).toBe(extra);
  });
  it('the balance-estimated label has no body', () => {
    expect(modeNotice({ balanceEstimated: true })?.bodyKey).toBeNull();
  });
});

describe('trust score', () => {
  it.each<[number, string, string]>([
    [90, 'qvs.verified', '#3fb950'],
    [89, 'qvs.high', '#00b4d8'],
    [70, 'qvs.high', '#00b4d8'],
    [69, 'qvs.medium', '#d29922'],
    [40, 'qvs.medium', '#d29922'],
    [39, 'qvs.low', '#f85149'],
    [0, 'qvs.low', '#f85149'],
  ])('%s is %s', (confidence, key, colour) => {
    expect(trustLevel(confidence)).toEqual({ levelKey: key, colour });
  });

  it.each([
    ['gpt-4o-mini', 'OpenAI / GPT-4o Mini'],
    ['claude-3-opus', 'Anthropic / Claude 3 Opus'],
    ['openai/gpt-4o', 'OpenAI / GPT-4o'],
    ['acme-model-turbo', 'acme-model Turbo'],
    ['o3-mini', 'OpenAI / o3 Mini'],
    ['somebody/', 'somebody'],
  ])('display name of %s', (id, name) => {
    expect(providerDisplayName(id)).toBe(name);
  });

  it.each<[Parameters<typeof alignmentSummary>[0], string]>([
    [{ compliance: 'ok', alignment: 'failed', sourceCount: 0 }, 'qvs.complianceOk'],
    [{ alignment: 'failed', sourceCount: 0 }, 'qvs.notEvaluated'],
    [{ alignment: 'failed', sourceCount: 2 }, 'qvs.failed'],
    [{ alignment: 'flagged', sourceCount: 0 }, 'qvs.flagged'],
    [{ compliance: 'not_applicable', alignment: 'passed', sourceCount: 0 }, 'qvs.complianceNotApplicable'],
    // A check that did not run is never shown as passed.
    [{ sourceCount: 0 }, 'qvs.notEvaluated'],
    [{ alignment: 'weird', sourceCount: 1 }, 'qvs.notEvaluated'],
  ])('alignment %j reads %s', (input, key) => {
    expect(alignmentSummary(input).key).toBe(key);
  });

  it('check names and source links', () => {
    const t = (k: string) => `<${k}>`;
    expect(checkName('fact_integrity', t)).toBe('<qvs.factIntegrity>');
    expect(checkName('tone_check', t)).toBe('tone check');
    expect(
      ['https://a.example', 'http://b.example/x', 'javascript:alert(1)', 'file:///etc/passwd', 'nonsense'].map(
        isWebAddress,
      ),
    ).toEqual([true, true, false, false, false]);
  });
});
