import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { httpResponse } from '../host/fakeHost';
import { openBillingWindow, type BillingWindow } from '../billing/testSupport';

const auth = vi.hoisted(() => ({ token: 'token-1' as string | null }));
vi.mock('../account', async (original) => ({
  ...(await original<object>()),
  getAccessToken: async () => auth.token,
}));

let win: BillingWindow;
let dashboard: typeof import('./dashboardService');
const HISTORY = 'GET /api/usage/history';

beforeEach(async () => {
  auth.token = 'token-1';
  vi.useFakeTimers({ toFake: ['Date'], now: new Date(2026, 1, 14, 10, 0, 0) });
  win = await openBillingWindow();
  dashboard = await import('./dashboardService');
});
afterEach(() => {
  vi.useRealTimers();
  win.dispose();
});

describe('getBillingSummary', () => {
  it('asks for four windows of time', async () => {
    await dashboard.getBillingSummary();
    const asked = win.requests
      .filter((r) => r.url.includes('/api/usage/history'))
      .map((r) => {
        const q = new URL(r.url).searchParams;
        return [q.get('from'), q.get('to'), q.get('limit'), q.get('period')];
      });
    expect(asked).toEqual([
      ['2026-02-14', '2026-02-14', '100', 'day'],
      ['2026-02-01', '2026-02-14', '500', 'day'],
      ['2025-02-14', '2026-02-14', '500', 'month'],
      ['2026-01-15', '2026-02-14', '500', 'day'],
    ]);
  });

  it('maps the day periods of the last thirty days', async () => {
    win.routes.set(HISTORY, () =>
      httpResponse(200, {
        periods: [{ period_start: '2026-02-01', customer_charge_usd: 1, tokens_used: 10, request_count: 2 }],
      }),
    );
    const overview = await dashboard.getBillingSummary();
    expect(overview.daily30).toEqual([
      { date: '2026-02-01', customerChargeUsd: 1, tokensUsed: 10, customerSavingsUsd: 0, requestCount: 2 },
    ]);
    expect(overview.month.customerChargeUsd).toBe(1);
  });

  it('is read once for callers that ask while it is on its way, and anew after', async () => {
    const historyAsked = () => win.requests.filter((r) => r.url.includes('/api/usage/history')).length;
    const [summary, snapshot] = await Promise.all([dashboard.getBillingSummary(), dashboard.getDashboardSnapshot()]);
    expect(snapshot.billing).toBe(summary);
    expect(historyAsked()).toBe(4);
    await dashboard.getBillingSummary();
    expect(historyAsked()).toBe(8);
  });
});

describe('getDashboardSnapshot', () => {
  it('gives zeros and the estimate for 0 tokens when every call fails, and is degraded', async () => {
    win.routes.set(HISTORY, () => Promise.reject(new Error('Request failed')));
    const snapshot = await dashboard.getDashboardSnapshot();
    expect(snapshot.billing.total).toEqual(dashboard.emptyBillingSummary());
    expect(snapshot.billing.daily30).toEqual([]);
    expect(snapshot.environment).toEqual({ energyKwh: 0, co2Kg: 0, waterLiters: 0, gpuHours: 0, datacenterAreaM2: 0 });
    expect([snapshot.plan, snapshot.employees, snapshot.apiKeyCount]).toEqual([null, null, null]);
    expect(snapshot.degraded).toBe(true);
    expect(snapshot.fetchedAtMs).toBe(Date.now());
  });

  it.each([
    ['a 503', () => httpResponse(503, ''), true],
    ['a 502 for one window only', (n: number) => (n === 3 ? httpResponse(502, '') : httpResponse(200, {})), true],
    ['a 404', () => httpResponse(404, ''), false],
    ['a body that is not JSON', () => httpResponse(200, 'oops'), false],
    ['answers without figures', () => httpResponse(200, { entries: [] }), false],
  ])('with %s the snapshot is degraded: %s', async (_name, answer, degraded) => {
    let n = 0;
    win.routes.set(HISTORY, () => answer(++n));
    expect((await dashboard.getDashboardSnapshot()).degraded).toBe(degraded);
  });

  it('is not degraded while signed out, and sends no history request', async () => {
    auth.token = null;
    const snapshot = await dashboard.getDashboardSnapshot();
    expect(snapshot.degraded).toBe(false);
    expect(win.seen().filter((p) => p === HISTORY)).toEqual([]);
  });

  it("takes the year's reported environment, 0 included, instead of an estimate", async () => {
    win.routes.set(HISTORY, () =>
      httpResponse(200, {
        entries: [{ tokens_input_sent: 5_000_000 }],
        summary: { total_energy_kwh: 0, total_co2_kg: 2 },
      }),
    );
    const snapshot = await dashboard.getDashboardSnapshot();
    expect(snapshot.environment).toEqual({ energyKwh: 0, co2Kg: 2, waterLiters: 0, gpuHours: 0, datacenterAreaM2: 0 });
    expect(win.seen()).not.toContain('GET /api/green-ai/formulas');
  });

  it('estimates from the tokens of the last year when no total is reported', async () => {
    win.routes.set(HISTORY, () => httpResponse(200, { entries: [{ tokens_input_sent: 1_000_000 }] }));
    const snapshot = await dashboard.getDashboardSnapshot();
    expect(snapshot.environment.energyKwh).toBe(1);
  });
});

describe('formatLocalDate', () => {
  it('uses the local calendar day', () => {
    expect(dashboard.formatLocalDate(new Date(2026, 0, 5, 23, 59))).toBe('2026-01-05');
  });
});
