import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { httpResponse } from '../host/fakeHost';
import { setUserId } from '../foundation/testWindow';
import { openBillingWindow, type BillingWindow } from './testSupport';

const auth = vi.hoisted(() => ({ token: 'token-1' as string | null }));
vi.mock('../account', async (original) => ({
  ...(await original<object>()),
  getAccessToken: async () => auth.token,
}));

let win: BillingWindow;
let topup: typeof import('./autoTopup');
const PUT = 'PUT /api/me/autotopup';

beforeEach(async () => {
  auth.token = 'token-1';
  win = await openBillingWindow();
  await (await import('../foundation/db')).getDb();
  setUserId(win.sql, 'u1');
  topup = await import('./autoTopup');
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
  win.dispose();
});

const queued = () =>
  win.sql.connection().prepare('SELECT body, kind, dedupe_key, method, endpoint FROM outbox').all() as Record<
    string,
    unknown
  >[];

describe('fetchAutoTopup', () => {
  it.each([
    [
      'snake_case',
      { enabled: true, trigger_usd: 7, last_purchase_usd: 40 },
      { enabled: true, triggerUsd: 7, lastPurchaseUsd: 40 },
    ],
    [
      'PascalCase',
      { Enabled: 1, TriggerUsd: '3', LastPurchaseUsd: '40' },
      { enabled: true, triggerUsd: 3, lastPurchaseUsd: null },
    ],
    [
      'off by an empty text',
      { enabled: '', trigger_usd: null },
      { enabled: false, triggerUsd: 0, lastPurchaseUsd: null },
    ],
    ['on by a text', { enabled: 'yes' }, { enabled: true, triggerUsd: 0, lastPurchaseUsd: null }],
  ])('reads %s', async (_name, body, state) => {
    win.routes.set('GET /api/me/autotopup', () => httpResponse(200, body));
    expect(await topup.fetchAutoTopup()).toEqual(state);
  });

  it.each([
    ['404', () => httpResponse(404, {})],
    ['500', () => httpResponse(500, {})],
    ['not JSON', () => httpResponse(200, 'x')],
  ])('gives null for %s', async (_name, answer) => {
    win.routes.set('GET /api/me/autotopup', answer);
    expect(await topup.fetchAutoTopup()).toBeNull();
  });
});

describe('saveAutoTopupEnabled', () => {
  it.each([
    ['200', () => httpResponse(200, {}), { ok: true, status: 200 }, 0, null],
    ['204', () => httpResponse(204, ''), { ok: true, status: 204 }, 0, null],
    [
      '400 no_prior_purchase',
      () => httpResponse(400, { error: 'no_prior_purchase' }),
      { ok: false, status: 400, error: 'no_prior_purchase' },
      0,
      'billing.autoTopup.errorNoPriorPurchase',
    ],
    ['401', () => httpResponse(401, ''), { ok: false, status: 401 }, 0, 'billing.autoTopup.errorAuth'],
    ['404', () => httpResponse(404, ''), { ok: false, status: 404 }, 0, 'billing.autoTopup.errorEndpointMissing'],
    [
      '409 with Message',
      () => httpResponse(409, { Message: 'Busy' }),
      { ok: false, status: 409, message: 'Busy' },
      0,
      null,
    ],
    [
      '503 with message',
      () => httpResponse(503, { message: 'Down for maintenance' }),
      { ok: false, status: 503, message: 'Down for maintenance' },
      1,
      null,
    ],
    ['503 bare', () => httpResponse(503, ''), { ok: false, status: 503 }, 1, 'billing.autoTopup.error'],
    ['408', () => httpResponse(408, ''), { ok: false, status: 408 }, 1, 'billing.autoTopup.error'],
    ['429', () => httpResponse(429, ''), { ok: false, status: 429 }, 1, 'billing.autoTopup.error'],
    [
      'no answer',
      () => Promise.reject(new Error('Request failed')),
      { ok: false, status: 0, error: 'network_queued' },
      1,
      'billing.autoTopup.errorNetwork',
    ],
  ])('answered %s', async (_name, answer, result, rows, errorKey) => {
    win.routes.set(PUT, answer);
    const saved = await topup.saveAutoTopupEnabled(true);
    expect(saved).toEqual(result);
    expect(queued()).toHaveLength(rows);
    if (rows) {
      expect(queued()[0]).toEqual({
        body: '{"enabled":true}',
        kind: 'autotopup',
        dedupe_key: 'autotopup',
        method: 'PUT',
        endpoint: '/api/me/autotopup',
      });
    }
    if (!saved.ok) expect(topup.autoTopupErrorKey(saved)).toBe(errorKey);
    const put = win.requests.find((r) => r.method === 'PUT')!;
    expect(put.headers).toMatchObject({ Authorization: 'Bearer token-1', 'Content-Type': 'application/json' });
  });

  it('queues nothing without a token', async () => {
    auth.token = null;
    expect(await topup.saveAutoTopupEnabled(true)).toEqual({ ok: false, status: 0, error: 'no_token' });
    expect(win.requests).toHaveLength(0);
    expect(queued()).toHaveLength(0);
  });

  it('keeps one queued row with the newest value, and a direct success withdraws it', async () => {
    win.routes.set(PUT, () => Promise.reject(new Error('Request failed')));
    await topup.saveAutoTopupEnabled(true);
    await topup.saveAutoTopupEnabled(false);
    expect(queued().map((r) => r.body)).toEqual(['{"enabled":false}']);

    win.routes.set(PUT, () => httpResponse(200, {}));
    expect(await topup.saveAutoTopupEnabled(true)).toEqual({ ok: true, status: 200 });
    expect(queued()).toHaveLength(0);
  });
});
