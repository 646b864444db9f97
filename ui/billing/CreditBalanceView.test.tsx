import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BillingHistory } from './billingHistory';
import { httpResponse } from '../host/fakeHost';
import { openBillingWindow, type BillingWindow } from './testSupport';

const fixtures = vi.hoisted(() => ({
  history: null as BillingHistory | null,
  historyCalls: [] as unknown[][],
  profile: null as { creditBalance: number; bonusRemainingUsd?: number } | null,
  localTokens: 0,
  // The account's own application of a profile, from this test's module registry.
  applyProfileFigures: (_profile: object): void => {},
}));
vi.mock('../account', async (original) => ({
  ...(await original<object>()),
  getAccessToken: async () => 'token-1',
  fetchProfile: async () => fixtures.profile,
  applyProfileFigures: (profile: object) => fixtures.applyProfileFigures(profile),
}));
vi.mock('./billingHistory', () => ({
  getBillingHistory: async (...args: unknown[]) => {
    fixtures.historyCalls.push(args);
    return fixtures.history;
  },
}));
vi.mock('../foundation/persistence', () => ({ loadTotalTokensUsed: async () => fixtures.localTokens }));

// The first render of a test imports the window's modules afresh, which is slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

let win: BillingWindow;

async function mount(balance: number, thresholds?: { critical: number | null; warn: number | null }) {
  if (thresholds) {
    win.routes.set('GET /api/me/billing-settings', () =>
      httpResponse(200, {
        balance_critical_threshold_usd: thresholds.critical,
        balance_warn_threshold_usd: thresholds.warn,
      }),
    );
    await (await import('./billingSettings')).getBillingSettings();
  }
  fixtures.applyProfileFigures = (await import('../account/profileFigures')).applyProfileFigures;
  const { useSettingsStore } = await import('../foundation/settingsStore');
  useSettingsStore.setState({ language: 'en', currency: 'usd', creditBalance: balance, firstPurchaseAt: '2026-01-01' });
  const { CreditBalanceView } = await import('./CreditBalanceView');
  render(<CreditBalanceView />);
  await waitFor(() => expect(fixtures.historyCalls.length).toBeGreaterThan(0));
  return useSettingsStore;
}

beforeEach(async () => {
  fixtures.history = null;
  fixtures.historyCalls = [];
  fixtures.profile = null;
  fixtures.localTokens = 0;
  win = await openBillingWindow();
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  win.dispose();
});

const status = () => screen.getByTestId('credit-balance-status').textContent;

describe('CreditBalanceView', () => {
  it('asks for the whole account life, and shows the empty status without an alert when no threshold is set', async () => {
    await mount(0);
    expect(fixtures.historyCalls[0]).toEqual(['2020-01-01', new Date().toISOString().slice(0, 10), 1000]);
    expect(status()).toBe('Balance is empty');
    expect(screen.getByTestId('credit-balance-amount').className).toContain('text-corvina-success');
    expect(screen.queryByTestId('credit-balance-alert')).toBeNull();
  });

  it.each([
    [0, 0.5, null, 'Balance empty — chat blocked', 'text-corvina-danger'],
    [0.3, 0.5, 2, 'Critical low balance', 'text-corvina-warning'],
    [-0.2, null, null, 'Balance empty — chat blocked', 'text-corvina-danger'],
  ])('balance %s with thresholds %s/%s shows the alert %j', async (balance, critical, warn, title, colour) => {
    const store = await mount(balance, { critical, warn });
    const alert = await screen.findByTestId('credit-balance-alert');
    expect(alert.textContent).toContain(title);
    expect(alert.querySelector('svg')?.getAttribute('class')).toContain(colour);
    fireEvent.click(screen.getByRole('button', { name: 'Buy credits now' }));
    expect(store.getState().showBuyCreditsModal).toBe(true);
    expect(store.getState().buyCreditsReason).toBe('userInitiated');
  });

  it('shows the low status without an alert between the thresholds', async () => {
    await mount(1, { critical: 0.5, warn: 2 });
    await waitFor(() => expect(status()).toBe('Low balance'));
    expect(screen.queryByTestId('credit-balance-alert')).toBeNull();
  });

  it('falls back to the local figures when the history cannot be fetched', async () => {
    fixtures.localTokens = 12345;
    const { useChatStore } = await import('../foundation/chatStore');
    useChatStore.setState({
      conversations: [1, 2, 3].map((n) => ({ id: `c${n}`, title: `C${n}` }) as never),
    });
    await mount(5);
    const summary = screen.getByTestId('usage-summary');
    await waitFor(() => expect(summary.textContent).toContain('12,345'));
    expect(summary.textContent).toContain('(local cache)');
    expect(summary.textContent).toContain('Unable to fetch from tamrik.no — showing local cache');
    expect(summary.querySelectorAll('dd')[0].textContent).toBe('—');
    expect(summary.querySelectorAll('dd')[2].textContent).toBe('—');
  });

  it('says there is no usage without a history and conversations', async () => {
    await mount(5);
    await screen.findByText('No usage data available yet. Start chatting to see statistics here.');
  });

  it('refreshes the profile and says when it failed, keeping the balance', async () => {
    const store = await mount(4);
    fireEvent.click(screen.getByRole('button', { name: 'Refresh balance' }));
    expect((await screen.findByRole('alert')).textContent).toContain('Couldn’t refresh your balance');
    expect(store.getState().creditBalance).toBe(4);

    fixtures.profile = { creditBalance: 9, bonusRemainingUsd: 1 };
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Refresh balance' })));
    await waitFor(() => expect(store.getState().creditBalance).toBe(9));
    expect(store.getState().bonusRemainingUsd).toBe(1);
    expect(store.getState().totalAvailableUsd).toBe(9);
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
