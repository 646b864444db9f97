import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { httpResponse } from '../host/fakeHost';
import { openBillingWindow, type BillingWindow } from './testSupport';

vi.mock('../account', async (original) => ({
  ...(await original<object>()),
  getAccessToken: async () => 'token-1',
}));

// The first render of a test imports the window's modules afresh, which is slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

let win: BillingWindow;
let store: typeof import('../foundation/settingsStore').useSettingsStore;

beforeEach(async () => {
  win = await openBillingWindow();
  store = (await import('../foundation/settingsStore')).useSettingsStore;
  store.setState({ language: 'en', currency: 'usd' });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  win.dispose();
});

describe('RateLimitBanner', () => {
  it('counts down from the time already passed, then clears the record', async () => {
    const { RateLimitBanner } = await import('./RateLimitBanner');
    vi.useFakeTimers({ now: 1_000_000 });
    store.getState().setRateLimitInfo({ retryAfterSec: 5 });
    vi.setSystemTime(1_002_500);
    render(<RateLimitBanner />);
    expect(screen.queryByRole('status')).toBeNull();
    const seen: string[] = [];
    for (let i = 0; i < 4; i++) {
      await act(async () => vi.advanceTimersByTime(i === 0 ? 0 : 1000));
      seen.push(screen.queryByRole('status')?.textContent ?? 'gone');
    }
    expect(seen).toEqual([
      expect.stringContaining('Try again in 3s.'),
      expect.stringContaining('Try again in 2s.'),
      expect.stringContaining('Try again in 1s.'),
      'gone',
    ]);
    expect(store.getState().rateLimitInfo).toBeNull();
  });

  it('never shows more than the wait when the clock is moved back, and closes at once', async () => {
    const { RateLimitBanner } = await import('./RateLimitBanner');
    vi.useFakeTimers({ now: 5_000_000 });
    store.getState().setRateLimitInfo({ retryAfterSec: 30 });
    render(<RateLimitBanner />);
    await act(async () => vi.advanceTimersByTime(0));
    vi.setSystemTime(5_000_000 - 3_600_000);
    await act(async () => vi.advanceTimersByTime(1000));
    expect(screen.getByRole('status').textContent).toContain('Try again in 30s.');
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(store.getState().rateLimitInfo).toBeNull();
    expect(screen.queryByRole('status')).toBeNull();
  });
});

describe('AccountStatusBanner', () => {
  it('names what an established account owes, and Pay now leads to the credit balance page', async () => {
    win.routes.set('GET /api/me/account-status', () => httpResponse(200, { account_age_days: 200, arrears_usd: 30 }));
    const { AccountStatusBanner } = await import('./AccountStatusBanner');
    render(
      <MemoryRouter initialEntries={['/chat']}>
        <Routes>
          <Route path="/chat" element={<AccountStatusBanner />} />
          <Route path="/credit-balance" element={<p>credit balance page</p>} />
        </Routes>
      </MemoryRouter>,
    );
    const banner = await screen.findByRole('alert');
    expect(banner.textContent).toContain('Payment needed soon');
    expect(banner.textContent).toContain(
      'Unpaid charges have reached 30.0000 USD. Settle within 30 days to avoid suspension.',
    );
    expect(banner.dataset.severity).toBe('warn');
    fireEvent.click(screen.getByRole('button', { name: 'Pay now' }));
    expect(screen.getByText('credit balance page')).toBeTruthy();
  });
});

describe('useLowBalanceToast', () => {
  async function mountToast() {
    const { useLowBalanceToast } = await import('./lowBalanceToast');
    function Root() {
      useLowBalanceToast();
      return null;
    }
    render(<Root />);
  }

  it('notifies each rise once, and counts a refused permission as notified', async () => {
    const shown: { title: string; body?: string }[] = [];
    let permission = 'granted';
    class FakeNotification {
      static get permission() {
        return permission;
      }
      static requestPermission = async () => permission;
      constructor(title: string, options: { body?: string }) {
        shown.push({ title, body: options.body });
      }
    }
    vi.stubGlobal('Notification', FakeNotification);
    await mountToast();
    await act(async () => store.getState().setLowBalanceLevel('warn'));
    await act(async () => store.getState().setLowBalanceLevel('critical'));
    await act(async () => store.getState().setLowBalanceLevel('warn'));
    expect(shown.map((n) => n.title)).toEqual(['Tamrik: low balance', 'Tamrik: critically low balance']);
    expect(store.getState().lastToastedLowBalanceLevel).toBe('critical');

    await act(async () => store.getState().setLowBalanceLevel('ok'));
    expect(store.getState().lastToastedLowBalanceLevel).toBe('ok');
    permission = 'denied';
    await act(async () => store.getState().setLowBalanceLevel('empty'));
    expect(shown).toHaveLength(2);
    expect(store.getState().lastToastedLowBalanceLevel).toBe('empty');
    expect(console.warn).toHaveBeenCalledWith('[lowBalanceToast] notification permission:', 'denied');
  });
});
