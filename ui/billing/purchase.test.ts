import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { httpResponse } from '../host/fakeHost';
import { openBillingWindow, type BillingWindow } from './testSupport';

const auth = vi.hoisted(() => ({ token: 'token-1' as string | null }));
vi.mock('../account', async (original) => ({
  ...(await original<object>()),
  getAccessToken: async () => auth.token,
}));

let win: BillingWindow;
let purchase: typeof import('./purchase');

beforeEach(async () => {
  auth.token = 'token-1';
  win = await openBillingWindow();
  purchase = await import('./purchase');
});
afterEach(() => win.dispose());

const CHECKOUT = 'POST /api/checkout/create';
const REFUND = 'POST /api/refund/request';

describe('createCheckoutSession', () => {
  it('posts the amount as a JSON number with the token', async () => {
    win.routes.set(CHECKOUT, () => httpResponse(200, { url: 'https://pay.example/s/1' }));
    expect(await purchase.createCheckoutSession(12.5)).toEqual({ ok: true, url: 'https://pay.example/s/1' });
    expect(win.requests[0].body).toBe('{"amount_usd":12.5}');
    expect(win.requests[0].headers).toMatchObject({
      Authorization: 'Bearer token-1',
      'Content-Type': 'application/json',
      Accept: 'application/json',
    });
  });

  it.each([
    ['https url', { url: 'https://pay.example/a' }, { ok: true, url: 'https://pay.example/a' }],
    ['http url', { url: 'http://pay.example/a' }, { ok: false, code: 'server' }],
    ['javascript url', { url: 'javascript:alert(1)' }, { ok: false, code: 'server' }],
    ['session_url only', { session_url: 'https://pay.example/b' }, { ok: true, url: 'https://pay.example/b' }],
    [
      'empty url, SessionUrl',
      { url: '', SessionUrl: 'https://pay.example/c' },
      { ok: true, url: 'https://pay.example/c' },
    ],
    ['empty url only', { url: '' }, { ok: false, code: 'server', message: 'no url in response' }],
    ['no JSON', 'ok', { ok: false, code: 'network', message: 'response is not a JSON object' }],
  ])('a 2xx answer with %s', async (_name, body, expected) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    win.routes.set(CHECKOUT, () => httpResponse(201, body));
    expect(await purchase.createCheckoutSession(10)).toEqual(expected);
  });

  const long = 'x'.repeat(500);
  it.each([
    ['JSON with message', { message: 'Minimum is $5', code: 'min' }, 'Minimum is $5'],
    ['JSON without message', { error: 'min' }, '{"error":"min"}'],
    ['plain text', 'Amount too small', 'Amount too small'],
    ['HTML', '<b>too small</b><script>x()</script>', '<b>too small</b><script>x()</script>'],
    ['a long body', long, 'x'.repeat(200)],
    ['JSON with a long message', { message: long }, 'x'.repeat(200)],
  ])('a 400 answer with %s', async (_name, body, message) => {
    win.routes.set(CHECKOUT, () => httpResponse(400, body));
    expect(await purchase.createCheckoutSession(1)).toEqual({ ok: false, code: 'under_min', message });
  });

  it.each([
    [404, { ok: false, code: 'endpoint_missing' }],
    [500, { ok: false, code: 'server', message: 'HTTP 500' }],
    [302, { ok: false, code: 'server', message: 'HTTP 302' }],
  ])('status %s', async (status, expected) => {
    win.routes.set(CHECKOUT, () => httpResponse(status, {}));
    expect(await purchase.createCheckoutSession(10)).toEqual(expected);
  });

  it('reaches no network without a token, and turns a host failure into network', async () => {
    auth.token = null;
    expect(await purchase.createCheckoutSession(10)).toEqual({ ok: false, code: 'unauthenticated' });
    expect(win.requests).toHaveLength(0);
    auth.token = 't';
    win.routes.set(CHECKOUT, () => Promise.reject(new Error('Request failed: refused')));
    expect(await purchase.createCheckoutSession(10)).toEqual({
      ok: false,
      code: 'network',
      message: 'Request failed: refused',
    });
  });
});

describe('requestRefund', () => {
  it.each([
    [200, { amount_usd: 2, refund_id: 're_1' }, { ok: true, amountUsd: 2, refundId: 're_1' }],
    [200, { AmountUsd: 3, RefundId: 're_2' }, { ok: true, amountUsd: 3, refundId: 're_2' }],
    [200, {}, { ok: true, amountUsd: 0, refundId: '' }],
    [404, {}, { ok: false, code: 'endpoint_missing' }],
    [409, {}, { ok: false, code: 'used' }],
    [410, {}, { ok: false, code: 'expired' }],
    [500, {}, { ok: false, code: 'server', message: 'HTTP 500' }],
  ])('status %s with %j', async (status, body, expected) => {
    win.routes.set(REFUND, () => httpResponse(status, body));
    expect(await purchase.requestRefund()).toEqual(expected);
    expect(win.requests[0].body).toBe('{}');
  });

  it('names the amount asked for when the answer has none, and reports a host failure as network', async () => {
    win.routes.set(REFUND, () => httpResponse(200, { refund_id: 'r' }));
    expect(await purchase.requestRefund(4)).toEqual({ ok: true, amountUsd: 4, refundId: 'r' });
    expect(win.requests[0].body).toBe('{"amount_usd":4}');
    win.routes.set(REFUND, () => Promise.reject(new Error('Request failed: reset')));
    expect(await purchase.requestRefund()).toMatchObject({ ok: false, code: 'network' });
  });
});

describe('amounts', () => {
  it.each([
    [1, '1.0000 USD'],
    [0.5, '0.500000 USD'],
    [0, '0.000000 USD'],
    [-2, '-2.0000 USD'],
    [10000, '10000.0000 USD'],
  ])('formatUsdExact(%s) = %s', (amount, text) => expect(purchase.formatUsdExact(amount)).toBe(text));

  it.each([
    ['', 10, 5, 10, null, true],
    ['', 10, 20, 10, 'tooSmall', false],
    ['', 25, 20, 25, null, true],
    ['0', 10, 5, 0, 'nonPositive', false],
    ['-5', 10, 5, -5, 'nonPositive', false],
    ['10001', 10, 5, 10001, 'tooLarge', false],
    ['10000', 10, 5, 10000, null, true],
    ['7,5', 10, 5, 7.5, null, true],
    ['12abc', 10, 5, 12, null, true],
    ['abc', 10, 5, NaN, null, false],
    ['   ', 50, 5, 50, null, true],
  ])('custom %j with preset %s and minimum %s', (custom, preset, minimum, amount, notice, canBuy) => {
    expect(purchase.checkAmount(custom, preset, minimum)).toEqual({ amount, notice, canBuy });
  });
});
