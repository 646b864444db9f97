import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { httpResponse } from '../host/fakeHost';
import { deferred, openBillingWindow, type BillingWindow } from './testSupport';

const account = vi.hoisted(() => ({
  token: 'token-1' as string | null,
  profileBalance: null as number | null,
}));
vi.mock('../account', async (original) => ({
  ...(await original<object>()),
  getAccessToken: async () => account.token,
  fetchProfile: async () => (account.profileBalance === null ? null : { creditBalance: account.profileBalance }),
}));

// The first render of a test imports the window's modules afresh, which is slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

let win: BillingWindow;

async function mount(balance: number, bonus: number) {
  const { RefundButton } = await import('./RefundButton');
  const { useSettingsStore } = await import('../foundation/settingsStore');
  useSettingsStore.getState().setLanguage('en');
  useSettingsStore.getState().setCreditBalance(balance);
  useSettingsStore.getState().setBonusAndTotalAvailable(bonus, balance);
  render(<RefundButton />);
  return useSettingsStore;
}

beforeEach(async () => {
  account.token = 'token-1';
  account.profileBalance = null;
  win = await openBillingWindow();
});
afterEach(() => {
  cleanup();
  win.dispose();
});

describe('RefundButton', () => {
  it('shows no button when only the bonus is left, and names the refundable part otherwise', async () => {
    await mount(3, 3);
    expect(screen.queryByRole('button', { name: 'Request refund' })).toBeNull();
    cleanup();
    await mount(5, 3);
    fireEvent.click(screen.getByRole('button', { name: 'Request refund' }));
    expect(screen.getByText(/This refunds 2\.0000 USD via Stripe/)).toBeTruthy();
  });

  it.each([
    [404, 'Could not process refund. Contact support.'],
    [409, 'Your balance includes usage that cannot be refunded.'],
    [410, '14-day refund window has passed.'],
    [500, 'HTTP 500'],
  ])('a refund answered %s shows %j and leaves the balance', async (status, text) => {
    win.routes.set('POST /api/refund/request', () => httpResponse(status, {}));
    const store = await mount(5, 3);
    fireEvent.click(screen.getByRole('button', { name: 'Request refund' }));
    fireEvent.click(screen.getByRole('button', { name: 'Confirm refund' }));
    expect((await screen.findByRole('heading')).textContent).toBe(text);
    expect(store.getState().creditBalance).toBe(5);
  });

  it('reports a refund that got no answer with the failure text', async () => {
    win.routes.set('POST /api/refund/request', () => Promise.reject(new Error('Request failed: refused')));
    await mount(5, 3);
    fireEvent.click(screen.getByRole('button', { name: 'Request refund' }));
    fireEvent.click(screen.getByRole('button', { name: 'Confirm refund' }));
    expect((await screen.findByRole('heading')).textContent).toBe('Request failed: refused');
  });

  it('lowers the balance once after a full refund: from the profile, else by the amount refunded', async () => {
    win.routes.set('POST /api/refund/request', () => httpResponse(200, { amount_usd: 2, refund_id: 're_1' }));
    let store = await mount(5, 3);
    fireEvent.click(screen.getByRole('button', { name: 'Request refund' }));
    fireEvent.click(screen.getByRole('button', { name: 'Confirm refund' }));
    await screen.findByText('Refund initiated. You will receive it in 5–10 business days.');
    expect(store.getState().creditBalance).toBe(3);
    expect(screen.getByText('2.0000 USD')).toBeTruthy();
    // The button goes; the success step stays until closed.
    expect(screen.queryByRole('button', { name: 'Request refund' })).toBeNull();
    fireEvent.click(screen.getAllByRole('button', { name: 'Close' })[1]);
    expect(screen.queryByRole('dialog')).toBeNull();
    cleanup();

    account.profileBalance = 3.5;
    store = await mount(5, 3);
    fireEvent.click(screen.getByRole('button', { name: 'Request refund' }));
    fireEvent.click(screen.getByRole('button', { name: 'Confirm refund' }));
    await screen.findByText('Refund initiated. You will receive it in 5–10 business days.');
    expect(store.getState().creditBalance).toBe(3.5);
  });

  it('ignores Escape while processing; a closed dialog opens again with the result', async () => {
    const answer = deferred<ReturnType<typeof httpResponse>>();
    win.routes.set('POST /api/refund/request', () => answer.promise);
    await mount(5, 3);
    fireEvent.click(screen.getByRole('button', { name: 'Request refund' }));
    fireEvent.click(screen.getByRole('button', { name: 'Confirm refund' }));
    await screen.findByText('Processing refund…');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.getByText('Processing refund…')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    await act(async () => answer.resolve(httpResponse(410, {})));
    expect((await screen.findByRole('heading')).textContent).toBe('14-day refund window has passed.');
  });

  it('offers no second refund while one runs, also after the page was left and reopened', async () => {
    const answer = deferred<ReturnType<typeof httpResponse>>();
    win.routes.set('POST /api/refund/request', () => answer.promise);
    account.profileBalance = 4;
    const store = await mount(6, 3);
    const refundButton = () => screen.getByRole('button', { name: 'Request refund' }) as HTMLButtonElement;
    fireEvent.click(refundButton());
    fireEvent.click(screen.getByRole('button', { name: 'Confirm refund' }));
    await screen.findByText('Processing refund…');
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(refundButton().disabled).toBe(true);
    fireEvent.click(refundButton());
    expect(screen.queryByRole('dialog')).toBeNull();

    // The page is left and opened again while the refund still runs.
    cleanup();
    const { RefundButton } = await import('./RefundButton');
    render(<RefundButton />);
    expect(refundButton().disabled).toBe(true);

    await act(async () => answer.resolve(httpResponse(200, { amount_usd: 2, refund_id: 're_1' })));
    await vi.waitFor(() => expect(refundButton().disabled).toBe(false));
    expect(store.getState().creditBalance).toBe(4);
    expect(win.requests.filter((r) => r.method === 'POST')).toHaveLength(1);
  });
});
