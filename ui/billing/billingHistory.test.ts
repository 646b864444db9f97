import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { httpResponse } from '../host/fakeHost';
import { openBillingWindow, type BillingWindow } from './testSupport';
import { readBillingHistory } from './billingHistory';

const auth = vi.hoisted(() => ({ token: 'token-1' as string | null }));
vi.mock('../account/index', async (original) => ({
  ...(await original<object>()),
  getAccessToken: async () => auth.token,
}));

const entry = (fields: Record<string, unknown>) => ({ customer_charge_usd: 0, ...fields });

describe('reading the history', () => {
  it('drops entries that are not objects; the first present key decides', () => {
    const history = readBillingHistory({
      entries: [null, 5, entry({ tokens_in: '12', input_tokens: 12, ts: '2026-01-01T00:00:00Z', model: 7 })],
    });
    expect(history.entries).toHaveLength(1);
    expect(history.entries[0]).toMatchObject({ tokens_input_sent: 0, timestamp: '2026-01-01T00:00:00Z', model: '7' });
  });

  it('gives zero totals without entries and periods, whatever the summary says', () => {
    const history = readBillingHistory({ summary: { total_spent_usd: 3, total_savings_usd: 7 } });
    expect(history.summary).toEqual({
      totalSpentUsd: 0,
      totalSavingsUsd: 0,
      totalCustomerSavingsUsd: 0,
      totalTamrikProfitUsd: 0,
      totalTokensSaved: 0,
      totalTokensUsed: 0,
      totalRequests: 0,
    });
    expect(history.periods).toBeUndefined();
  });

  it('repairs the totals from the periods, and the tokens from the entries', () => {
    const history = readBillingHistory({
      summary: {},
      entries: [1, 2, 3, 4].map(() => entry({ tokens_input_sent: 10, tokens_output: 5, customer_charge_usd: 100 })),
      periods: [1, 2, 3].map((n) => ({
        date: `2026-01-0${n}`,
        customer_charge_usd: n,
        gross_savings_usd: 1,
        request_count: 2,
      })),
    });
    expect(history.summary).toMatchObject({
      totalSpentUsd: 6,
      totalSavingsUsd: 3,
      totalRequests: 6,
      totalSavingsPct: 33,
      totalTokensUsed: 60,
    });
  });

  it('repairs from the entries when there are no periods', () => {
    const history = readBillingHistory({
      summary: null,
      entries: [
        entry({
          tokens_input_sent: 100,
          tokens_output: 20,
          tokens_saved: 50,
          customer_charge_usd: 1,
          gross_savings_usd: 1,
        }),
        entry({ tokensInputSent: 10, tokensOutput: 2, tokensSaved: 5, customer_charge_usd: 1, gross_savings_usd: 1 }),
      ],
    });
    expect(history.summary).toMatchObject({
      totalRequests: 2,
      totalTokensSaved: 55,
      totalTokensUsed: 132,
      totalSpentUsd: 2,
      totalSavingsPct: 50,
    });
  });

  it('keeps the server percentage, the environmental totals that are numbers, and the integrity report', () => {
    const history = readBillingHistory({
      entries: [entry({})],
      summary: {
        total_spent_usd: '4',
        totalSpentUsd: 4,
        total_savings_pct: 12.5,
        total_energy_kwh: 0,
        totalCo2Kg: 'x',
        total_requests: 0,
        _integrity: { sum_ok: false, tokens_ok: 'yes', sum_drift_usd: 0.01 },
      },
    });
    expect(history.summary.totalSpentUsd).toBe(0);
    expect(history.summary.totalSavingsPct).toBe(12.5);
    expect(history.summary.totalEnergyKwh).toBe(0);
    expect('totalCo2Kg' in history.summary).toBe(false);
    expect(history.summary.totalRequests).toBe(1);
    expect(history.summary.integrity).toEqual({ sum_ok: false, sum_drift_usd: 0.01 });
  });
});

describe('fetching the history', () => {
  let win: BillingWindow;
  let service: typeof import('./billingHistory');
  beforeEach(async () => {
    auth.token = 'token-1';
    win = await openBillingWindow();
    service = await import('./billingHistory');
  });
  afterEach(() => win.dispose());

  it('asks with the query in order and the token', async () => {
    win.routes.set('GET /api/usage/history', () => httpResponse(200, { entries: [] }));
    await service.getBillingHistory('2026-01-01', '2026-01-31', 10, 'month');
    const url = new URL(win.requests[0].url);
    expect([...url.searchParams.keys()]).toEqual(['period', 'from', 'to', 'limit', 'tz']);
    expect(url.searchParams.get('limit')).toBe('10');
    expect(win.requests[0].headers).toMatchObject({ Authorization: 'Bearer token-1', Accept: 'application/json' });
  });

  it.each([
    ['a 200 answer', () => httpResponse(200, { entries: [] }), 'ok'],
    ['a body of null', () => httpResponse(200, 'null'), 'refused'],
    ['a body that is not JSON', () => httpResponse(200, '<html>'), 'refused'],
    ['a 404', () => httpResponse(404, ''), 'refused'],
    ['a 401', () => httpResponse(401, ''), 'refused'],
    ['a 503', () => httpResponse(503, ''), 'unreachable'],
    ['no answer', () => Promise.reject(new Error('Request failed')), 'unreachable'],
  ])('%s gives the outcome %s', async (_name, answer, outcome) => {
    win.routes.set('GET /api/usage/history', answer);
    const read = await service.fetchBillingHistory('2026-01-01', '2026-01-31');
    expect(read.outcome).toBe(outcome);
    expect(read.history === null).toBe(outcome !== 'ok');
  });

  it('sends nothing while signed out', async () => {
    auth.token = null;
    expect(await service.fetchBillingHistory('2026-01-01', '2026-01-31')).toEqual({
      history: null,
      outcome: 'signed-out',
    });
    expect(win.requests).toHaveLength(0);
  });
});
