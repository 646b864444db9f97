import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { httpResponse } from '../host/fakeHost';
import { deferred, openBillingWindow, type BillingWindow } from './testSupport';

const auth = vi.hoisted(() => ({ token: 'token-1' as string | null }));
vi.mock('../account', async (original) => ({
  ...(await original<object>()),
  getAccessToken: async () => auth.token,
}));

let win: BillingWindow;
let billing: typeof import('./billingSettings');

beforeEach(async () => {
  auth.token = 'token-1';
  vi.useFakeTimers({ toFake: ['Date'], now: new Date('2026-12-17T10:00:00Z') });
  win = await openBillingWindow();
  billing = await import('./billingSettings');
});

afterEach(() => {
  vi.useRealTimers();
  win.dispose();
});

const FIRST = 'GET /api/me/billing-settings';
const SECOND = 'GET /api/billing/settings';

describe('reading the billing settings', () => {
  it('gives the defaults without a token, caches nothing, and reads once signed in', async () => {
    auth.token = null;
    const first = await billing.getBillingSettings();
    expect(first).toEqual(billing.defaultBillingSettings());
    expect(win.requests).toHaveLength(0);

    auth.token = 'token-1';
    win.routes.set(FIRST, () => httpResponse(200, { min_credit_purchase_usd: 20 }));
    const second = await billing.getBillingSettings();
    expect(second.minCreditPurchaseUsd).toBe(20);
    expect(second.fetchedAt).toBe(Date.now());
    expect(win.requests[0].headers).toMatchObject({ Authorization: 'Bearer token-1', Accept: 'application/json' });
  });

  it.each([
    ['404 then 200 from the second endpoint', 404, 200, 7, [FIRST, SECOND]],
    ['204 from both', 204, 204, 5, [FIRST, SECOND]],
    ['201 from the first', 201, 404, 5, [FIRST, SECOND]],
  ])('%s', async (_name, firstStatus, secondStatus, expectedMin, expectedPaths) => {
    win.routes.set(FIRST, () => httpResponse(firstStatus, { min_credit_purchase_usd: 6 }));
    win.routes.set(SECOND, () => httpResponse(secondStatus, { MinCreditPurchaseUsd: 7 }));
    const record = await billing.getBillingSettings();
    expect(record.minCreditPurchaseUsd).toBe(expectedMin);
    expect(win.seen()).toEqual(expectedPaths);
  });

  it('reads each field tolerantly', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    win.routes.set(FIRST, () =>
      httpResponse(200, {
        savings_share_customer: '0.7',
        SavingsShareCustomer: 0.65,
        balance_warn_threshold_usd: null,
        balance_critical_threshold_usd: 0.5,
        customer_type: 'API',
        CustomerType: 'api',
        unknown_key: 1,
      }),
    );
    const record = await billing.getBillingSettings();
    expect(record.savingsShareCustomer).toBe(0.65);
    expect(record.lowBalanceWarnUsd).toBeNull();
    expect(record.lowBalanceCriticalUsd).toBe(0.5);
    expect(record.customerType).toBe('credit');
    expect(warn).toHaveBeenCalledWith(
      '[billingSettings] pickCustomerType: unknown customer_type "API", falling back to "credit"',
    );
    warn.mockRestore();
  });

  it.each([
    ['a body that is not JSON', () => httpResponse(200, '<html>')],
    ['a JSON list', () => httpResponse(200, [1])],
    ['a host rejection', () => Promise.reject(new Error('Request failed'))],
  ])('gives the defaults for %s', async (_name, answer) => {
    win.routes.set(FIRST, answer);
    win.routes.set(SECOND, answer);
    expect((await billing.getBillingSettings()).fetchedAt).toBe(0);
    // Defaults are not cached: the next call asks again.
    await billing.getBillingSettings();
    expect(win.requests).toHaveLength(4);
  });

  it('shares one read among concurrent callers and keeps the record for an hour', async () => {
    win.routes.set(FIRST, () => httpResponse(200, { customer_type: 'api' }));
    const all = await Promise.all(Array.from({ length: 10 }, () => billing.getBillingSettings()));
    expect(new Set(all).size).toBe(1);
    expect(win.requests).toHaveLength(1);

    vi.setSystemTime(Date.now() + 59 * 60_000);
    await billing.getBillingSettings();
    expect(win.requests).toHaveLength(1);
    vi.setSystemTime(Date.now() + 2 * 60_000);
    await billing.getBillingSettings();
    expect(win.requests).toHaveLength(2);
  });

  it('never lets an older read replace a newer one when they finish out of order', async () => {
    const slow = deferred<ReturnType<typeof httpResponse>>();
    let call = 0;
    win.routes.set(FIRST, () => (++call === 1 ? slow.promise : httpResponse(200, { customer_type: 'api' })));

    const older = billing.getBillingSettings();
    const newer = await billing.getBillingSettings(true);
    expect(newer.customerType).toBe('api');
    slow.resolve(httpResponse(200, { customer_type: 'credit' }));
    expect((await older).customerType).toBe('credit');

    expect(billing.getCachedBillingSettings().customerType).toBe('api');
    expect((await billing.getBillingSettings()).customerType).toBe('api');
    expect(call).toBe(2);
  });

  it('drops a read that was running when the cache was invalidated or the user changed', async () => {
    const { useSettingsStore } = await import('../foundation/settingsStore');
    const slow = deferred<ReturnType<typeof httpResponse>>();
    win.routes.set(FIRST, () => slow.promise);
    const running = billing.getBillingSettings();
    useSettingsStore.getState().setConnectedToTamrik(false);
    useSettingsStore.getState().setConnectedToTamrik(true);
    slow.resolve(httpResponse(200, { customer_type: 'api' }));
    await running;
    expect(billing.getCachedBillingSettings().fetchedAt).toBe(0);

    win.routes.set(FIRST, () => httpResponse(200, { customer_type: 'api' }));
    await billing.getBillingSettings();
    expect(billing.getCachedBillingSettings().customerType).toBe('api');
    useSettingsStore.getState().setUserEmail('other@example.com');
    expect(billing.getCachedBillingSettings().fetchedAt).toBe(0);
  });
});

describe('balance band', () => {
  const both = { lowBalanceCriticalUsd: 0.5, lowBalanceWarnUsd: 2 };
  it.each([
    [0.3, both, 'critical'],
    [0, both, 'critical'],
    [0.5, both, 'low'],
    [1.99, both, 'low'],
    [2, both, 'normal'],
    [-0.2, both, 'normal'],
    [0.3, { lowBalanceCriticalUsd: 0.5, lowBalanceWarnUsd: null }, 'critical'],
    [0.7, { lowBalanceCriticalUsd: 0.5, lowBalanceWarnUsd: null }, 'normal'],
    [1, { lowBalanceCriticalUsd: null, lowBalanceWarnUsd: 2 }, 'normal'],
  ])('balance %s with %j is %s', (balance, thresholds, band) => {
    expect(billing.balanceBand(balance, thresholds)).toBe(band);
  });
});
