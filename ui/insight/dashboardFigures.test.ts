import { describe, expect, it } from 'vitest';
import type { BillingHistoryEntry } from '../billing';
import { balanceSubLine, chartPoints, dashboardSubtitle, lowBalanceAlert, transactionRow } from './dashboardFigures';
import type { DashboardSnapshot } from './dashboardService';

const word = (n: number) => (n === 1 ? 'employee' : 'employees');
const withPlan = (plan: DashboardSnapshot['plan']) => ({ plan }) as DashboardSnapshot;

describe('dashboard figures', () => {
  it.each([
    ['U', null, 'U · free-plan · 1 employee'],
    [
      'U',
      withPlan({ planCode: 'team', planName: 'Team', employeeCount: 12, companyName: 'C' }),
      'U — C · team · 12 employees',
    ],
    ['', withPlan({ planCode: '', planName: '', employeeCount: 1, companyName: null }), '· free-plan · 1 employee'],
  ])('subtitle for %j', (name, snapshot, text) => {
    expect(dashboardSubtitle(name, snapshot, word)).toBe(text);
  });

  it.each([
    [1, 9.25, 'USD', 'en', null],
    [1, 9.25, 'USD', 'nb', '9.2500 NOK'],
    [0.05, 9.25, 'USD', 'nb', '0.462500 NOK'],
    [1, 9.25, 'NOK', 'nb', '1.0000 USD'],
    [1, 9.25, 'EUR', 'en', '1.0000 USD'],
  ])('balance %s at %s shown in %s (%s) has the sub-line %j', (balance, rate, code, language, line) => {
    expect(balanceSubLine(balance, rate, code, language)).toBe(line);
  });

  it.each([
    [0.5, 'corvina-credits', false, 1, 'critical'],
    [0, 'corvina-credits', false, 1, 'empty'],
    [-0.1, 'corvina-credits', false, 1, null],
    [0.5, 'own-key', true, 1, 'critical'],
    [0.5, 'own-key', false, 1, null],
    [0.5, 'corvina-credits', false, null, null],
    [1, 'corvina-credits', false, 1, null],
  ])('balance %s in %s (proxy %s) with critical %s alerts %s', (balance, mode, proxy, critical, alert) => {
    expect(lowBalanceAlert(balance, mode, proxy, critical)).toBe(alert);
  });

  it('shows a transaction with its tokens and compression', () => {
    const entry = {
      timestamp: new Date(2026, 11, 3, 7, 5).toISOString(),
      model: 'gpt-4o',
      tokens_input_sent: 300,
      tokens_input_saved: 700,
      tokens_output: 50,
      customer_charge_usd: 0.01,
    } as BillingHistoryEntry;
    expect(transactionRow(entry)).toEqual({
      time: '03.12 07:05',
      model: 'gpt-4o',
      tokens: '350',
      compressionPct: 70,
      chargeUsd: 0.01,
    });
    expect(transactionRow({ ...entry, timestamp: 'soon', tokens_input_sent: 0, tokens_input_saved: 0 })).toMatchObject({
      time: '—',
      compressionPct: 0,
    });
  });

  it('labels chart points by month and day', () => {
    const snapshot = {
      billing: {
        daily30: [
          { date: '2026-12-03', customerChargeUsd: 0.5, tokensUsed: 0, customerSavingsUsd: 0, requestCount: 1 },
        ],
      },
    } as DashboardSnapshot;
    expect(chartPoints(snapshot)).toEqual([{ label: '12-03', value: 0.5 }]);
  });
});
