import { describe, expect, it } from 'vitest';
import type { Conversation, Message } from '../foundation/data/rows';
import {
  analyticsTotals,
  compressionPoints,
  historyWindow,
  periodMessages,
  ratioPercent,
  topConversations,
} from './analyticsFigures';
import { readBillingHistory } from '../billing';

const NOW = Date.parse('2026-12-17T12:00:00Z');
const message = (fields: Partial<Message>): Message =>
  ({
    id: 'm',
    convId: 'c1',
    role: 'assistant',
    content: '',
    ts: new Date(NOW).toISOString(),
    tokensSaved: 0,
    recallCount: 0,
    ...fields,
  }) as Message;

describe('token analytics figures', () => {
  it('asks for UTC dates and keeps the messages of the last days', () => {
    expect(historyWindow('7d', NOW)).toEqual({ from: '2026-12-10', to: '2026-12-17' });
    const old = message({ ts: new Date(NOW - 8 * 86_400_000).toISOString() });
    const fresh = message({ ts: new Date(NOW - 6 * 86_400_000).toISOString() });
    expect(periodMessages([old, fresh], '7d', NOW)).toEqual([fresh]);
    expect(periodMessages([old, fresh], 'all', NOW)).toHaveLength(2);
  });

  it('falls back to the messages where the history has no customer savings, but keeps its gross 0', () => {
    const history = readBillingHistory({ entries: [{ customer_charge_usd: 1 }] });
    const totals = analyticsTotals(history, [message({ customerSavings: 0.3, grossSavings: 0.5, tokensSaved: 40 })]);
    expect(totals.yourSavingsUsd).toBe(0.3);
    expect(totals.grossSavingsUsd).toBe(0);
    expect(totals.tokensSaved).toBe(40);
    expect(totals.totalSpentUsd).toBe(1);
  });

  it('estimates gross savings from the costs without a history', () => {
    const totals = analyticsTotals(null, [
      message({ costWithoutCorvina: 1, costWithCorvina: 0.4 }),
      message({ costWithoutCorvina: 2 }),
    ]);
    expect(totals.grossSavingsUsd).toBeCloseTo(0.6, 9);
  });

  it('averages the recall of the answers', () => {
    const totals = analyticsTotals(
      null,
      [1, 2, 2].map((n) => message({ recallCount: n })),
    );
    expect(totals.avgRecall).toBe('1.7');
    expect(analyticsTotals(null, []).avgRecall).toBe('0.0');
  });

  it.each([
    [0.72, 72],
    [85, 85],
    [150, 99],
    [0.004, 0],
  ])('ratio %s plots %s', (ratio, pct) => expect(ratioPercent(ratio)).toBe(pct));

  it('plots the memory points only for all time without rated answers', () => {
    const memory = [
      { turn: 2, compressionRatio: 0.8 },
      { turn: 1, compressionRatio: 0.6 },
    ];
    expect(compressionPoints([], 'all', memory)).toEqual([
      { turn: 1, pct: 60 },
      { turn: 2, pct: 80 },
    ]);
    expect(compressionPoints([], '7d', memory)).toEqual([]);
  });

  it('names and ranks the conversations', () => {
    const conversations = Array.from({ length: 10 }, (_, i) => ({
      id: `c${i}`,
      title: i === 3 ? 'Nineteen characters' : `Chat ${i}`,
    })) as Conversation[];
    conversations[0].title = 'Eighteen character';
    const rows = topConversations(conversations, [message({ convId: 'c3' }), message({ convId: 'c3' })]);
    expect(rows.map((r) => [r.name, r.messages])).toEqual([
      ['Nineteen charact…', 2],
      ['Eighteen character', 0],
      ['Chat 1', 0],
      ['Chat 2', 0],
      ['Chat 4', 0],
    ]);
  });
});
