import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { httpResponse } from '../host/fakeHost';
import { openBillingWindow, type BillingWindow } from './testSupport';

const auth = vi.hoisted(() => ({ token: 'token-1' as string | null }));
vi.mock('../account', async (original) => ({
  ...(await original<object>()),
  getAccessToken: async () => auth.token,
}));

let win: BillingWindow;
let summaries: typeof import('./accountSummaries');

beforeEach(async () => {
  auth.token = 'token-1';
  win = await openBillingWindow();
  summaries = await import('./accountSummaries');
});
afterEach(() => win.dispose());

describe('fetchPlan', () => {
  it.each([
    ['only a plan text', { plan: 'team' }, { planCode: 'team', planName: 'team', employeeCount: 1, companyName: null }],
    [
      'camelCase with a numeric text',
      { planCode: 'pro', planName: 'Pro', employeeCount: '12', companyName: 'Nord AS' },
      { planCode: 'pro', planName: 'Pro', employeeCount: 12, companyName: 'Nord AS' },
    ],
    [
      'objects where texts belong',
      { plan_code: { id: 1 }, plan_name: ['x'], company_name: { name: 'A' }, employee_count: 'many' },
      { planCode: 'free-plan', planName: 'Free plan', employeeCount: NaN, companyName: null },
    ],
    [
      'nulls',
      { plan_code: null, plan: 'basic' },
      { planCode: 'basic', planName: 'basic', employeeCount: 1, companyName: null },
    ],
  ])('reads %s', async (_name, body, plan) => {
    win.routes.set('GET /api/me/plan', () => httpResponse(200, body));
    expect(await summaries.fetchPlan()).toEqual(plan);
  });

  it('gives null for 204, a body that is not JSON, and without a token', async () => {
    win.routes.set('GET /api/me/plan', () => httpResponse(204, ''));
    expect(await summaries.fetchPlan()).toBeNull();
    win.routes.set('GET /api/me/plan', () => httpResponse(200, 'x'));
    expect(await summaries.fetchPlan()).toBeNull();
    auth.token = null;
    expect(await summaries.fetchPlan()).toBeNull();
  });
});

describe('fetchEmployees', () => {
  it('keeps object items only, with the defaults filled in', async () => {
    win.routes.set('GET /api/me/employees', () =>
      httpResponse(200, {
        employees: [{ full_name: 'Kari', email: 'k@x.no', is_active: false, role: { name: 'Admin' } }, null, 'text'],
      }),
    );
    expect(await summaries.fetchEmployees()).toEqual([
      { name: 'Kari', email: 'k@x.no', role: 'Member', active: false },
    ]);
  });
  it('gives null when employees is no list', async () => {
    win.routes.set('GET /api/me/employees', () => httpResponse(200, { employees: {} }));
    expect(await summaries.fetchEmployees()).toBeNull();
  });
});

describe('fetchApiKeyCount', () => {
  it.each([
    ['a summary with only total', { total: 3 }, null, '', 3],
    ['a summary with a text count and a number total', { count: '7', total: 2 }, null, '', 2],
    ['no number in the summary, two keys and a proxy key', { ok: true }, { keys: [{}, {}] }, 'ck-1', 3],
    ['no summary, two keys and no proxy key', null, { keys: [{}, {}] }, '', 2],
    ['both failing', null, null, '', null],
  ])('%s', async (_name, summary, list, proxyKey, count) => {
    const { useSettingsStore } = await import('../foundation/settingsStore');
    useSettingsStore.setState({ corvinaApiKey: proxyKey });
    if (summary) win.routes.set('GET /api/me/api-keys-summary', () => httpResponse(200, summary));
    if (list) win.routes.set('GET /api/me/provider-keys', () => httpResponse(200, list));
    expect(await summaries.fetchApiKeyCount()).toBe(count);
  });
});
