import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { httpResponse } from '../host/fakeHost';
import { openBillingWindow, type BillingWindow } from '../billing/testSupport';

vi.mock('../account', async (original) => ({
  ...(await original<object>()),
  getAccessToken: async () => 'token-1',
}));

// The first render of a test imports the window's modules afresh, which is slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

let win: BillingWindow;

async function mount() {
  const { useSettingsStore } = await import('../foundation/settingsStore');
  useSettingsStore.setState({ language: 'en', currency: 'usd', userName: 'U', creditBalance: 3 });
  const { DashboardView } = await import('./DashboardView');
  return render(<DashboardView />);
}

beforeEach(async () => {
  win = await openBillingWindow();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  win.dispose();
});

describe('DashboardView', () => {
  it('shows the history figures and the month transactions', async () => {
    win.routes.set('GET /api/usage/history', () =>
      httpResponse(200, {
        entries: [
          {
            timestamp: '2026-12-03T07:05:00Z',
            model: 'gpt-4o',
            tokens_input_sent: 300,
            tokens_input_saved: 700,
            tokens_output: 50,
            customer_charge_usd: 0.01,
            customer_savings_usd: 0.02,
            gross_savings_usd: 0.03,
          },
        ],
      }),
    );
    await mount();
    const table = await screen.findByTestId('dashboard-transactions');
    expect(table.textContent).toContain('gpt-4o');
    expect(table.textContent).toContain('70%');
    expect(screen.getByTestId('dashboard-subtitle').textContent).toBe('U · free-plan · 1 employee');
    expect(screen.getByTestId('dashboard-savings').textContent).toContain('0.020000 USD');
    expect(screen.queryByTestId('dashboard-degraded')).toBeNull();
  });

  it('says the figures could not be fetched instead of showing zeros when the service answers 503', async () => {
    win.routes.set('GET /api/usage/history', () => httpResponse(503, 'down'));
    await mount();
    expect((await screen.findByTestId('dashboard-degraded')).textContent).toContain('could not be fetched');
    expect(screen.queryByTestId('dashboard-savings')).toBeNull();
    expect(screen.queryByTestId('dashboard-environment')).toBeNull();
    expect(
      screen.getByText('Could not fetch transactions from tamrik.no. Check your connection or try again later.'),
    ).toBeTruthy();
  });
});
