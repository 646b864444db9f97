import { describe, expect, it } from 'vitest';
import type { BillingHistory } from './billingHistory';
import { balanceBarPercent, balanceStatusKey, pageBalanceLevel, usageFigures, utcToday } from './creditBalance';

const none = { lowBalanceCriticalUsd: null, lowBalanceWarnUsd: null };
const both = { lowBalanceCriticalUsd: 0.5, lowBalanceWarnUsd: 2 };

describe('balance level of the page', () => {
  it.each([
    [0, none, 'normal', 'creditBalancePage.balanceEmpty'],
    [0, { lowBalanceCriticalUsd: 0.5, lowBalanceWarnUsd: null }, 'critical', 'creditBalancePage.balanceEmpty'],
    [0.3, both, 'critical', 'creditBalancePage.balanceCritical'],
    [1, both, 'low', 'creditBalancePage.balanceLow'],
    [2, both, 'normal', 'creditBalancePage.balanceOk'],
    [-0.2, none, 'critical', 'creditBalancePage.balanceEmpty'],
  ])('balance %s with %j', (balance, thresholds, level, key) => {
    const got = pageBalanceLevel(balance, thresholds);
    expect(got).toBe(level);
    expect(balanceStatusKey(balance, got)).toBe(key);
  });

  it.each([
    [-0.2, 0],
    [0, 0],
    [5, 50],
    [10, 100],
    [10.01, 10.01],
    [50, 50],
    [100, 100],
    [100.01, 10.001],
    [500, 50],
    [2000, 100],
  ])('bar fill for %s is %s percent', (balance, percent) => {
    expect(balanceBarPercent(balance)).toBeCloseTo(percent, 6);
  });
});

const history = (summary: Partial<BillingHistory['summary']>, tokens: [number, number][] = []): BillingHistory => ({
  entries: tokens.map(([tokens_input_sent, tokens_output]) => ({
    timestamp: '',
    provider: '',
    model: '',
    tokens_input_sent,
    tokens_output,
    tokens_input_saved: 0,
    customer_charge_usd: 0,
    gross_savings_usd: 0,
    customer_savings_usd: 0,
    tamrik_profit_usd: 0,
    balance_after_usd: 0,
  })),
  summary: {
    totalSpentUsd: 0,
    totalSavingsUsd: 0,
    totalCustomerSavingsUsd: 0,
    totalTamrikProfitUsd: 0,
    totalTokensSaved: 0,
    totalTokensUsed: 0,
    totalRequests: 0,
    ...summary,
  },
});

describe('usage figures', () => {
  it.each([
    [
      'the summary',
      history({ totalSpentUsd: 3, totalRequests: 4, totalTokensUsed: 900 }, [[5, 5]]),
      0,
      50,
      { requestCount: 4, totalSpentUsd: 3, tokensUsed: 900, avgCostUsd: 0.75 },
    ],
    [
      'the entries when the summary has no tokens',
      history({ totalSpentUsd: 1, totalRequests: 2 }, [
        [100, 20],
        [30, 4],
      ]),
      0,
      50,
      { requestCount: 2, totalSpentUsd: 1, tokensUsed: 154, avgCostUsd: 0.5 },
    ],
    [
      'the local total without a history',
      null,
      3,
      12345,
      { requestCount: 3, totalSpentUsd: null, tokensUsed: 12345, avgCostUsd: null },
    ],
    ['nothing at all', null, 0, null, { requestCount: 0, totalSpentUsd: null, tokensUsed: null, avgCostUsd: null }],
  ])('from %s', (_name, read, conversations, local, figures) => {
    expect(usageFigures(read, conversations, local)).toEqual(figures);
  });

  it('asks for the history up to the UTC date', () => {
    expect(utcToday(new Date('2026-12-31T23:30:00-05:00'))).toBe('2027-01-01');
  });
});
