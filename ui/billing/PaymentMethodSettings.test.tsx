import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { httpResponse } from '../host/fakeHost';
import { openBillingWindow, type BillingWindow } from './testSupport';

const fixtures = vi.hoisted(() => ({ keys: [] as { active: boolean }[], calls: [] as string[] }));
vi.mock('../account', async (original) => ({
  ...(await original<object>()),
  getAccessToken: async () => 'token-1',
  fetchRemoteProviderKeys: async () => fixtures.keys,
}));
vi.mock('../models', async (original) => ({
  ...(await original<object>()),
  invalidateAllowedModels: () => fixtures.calls.push('invalidateAllowedModels'),
  invalidateAllowedModelsRich: () => fixtures.calls.push('invalidateAllowedModelsRich'),
  useModelStore: {
    getState: () => ({
      loadAllowedModels: async () => void fixtures.calls.push('loadAllowedModels'),
      loadModels: async () => void fixtures.calls.push('loadModels'),
    }),
  },
}));

// The first render of a test imports the window's modules afresh, which is slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

let win: BillingWindow;
let store: typeof import('../foundation/settingsStore').useSettingsStore;
let customerType: string;

const SETTINGS = 'GET /api/me/billing-settings';

async function mount() {
  const { PaymentMethodSettings } = await import('./PaymentMethodSettings');
  render(
    <MemoryRouter initialEntries={['/settings']}>
      <Routes>
        <Route path="/settings" element={<PaymentMethodSettings />} />
        <Route path="/my-api-keys" element={<p>keys page</p>} />
        <Route path="/chat" element={<p>chat page</p>} />
      </Routes>
    </MemoryRouter>,
  );
}

const switchButton = () => screen.getByRole('button', { name: /Switch to/ });

beforeEach(async () => {
  fixtures.keys = [];
  fixtures.calls = [];
  customerType = 'credit';
  win = await openBillingWindow();
  win.routes.set(SETTINGS, () => httpResponse(200, { customer_type: customerType }));
  win.routes.set('PUT /api/me/customer-type', (req) => {
    customerType = (JSON.parse(req.body!) as { customer_type: string }).customer_type;
    return httpResponse(200, {});
  });
  store = (await import('../foundation/settingsStore')).useSettingsStore;
  store.setState({ language: 'en', currency: 'usd', creditBalance: 0, apiMode: 'corvina-credits' });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  win.dispose();
});

describe('PaymentMethodSettings', () => {
  it('keeps the switch disabled on the defaults; a successful retry hides the notice and enables it', async () => {
    win.routes.delete(SETTINGS);
    await mount();
    await screen.findByText(/Could not reach tamrik\.no/);
    expect(switchButton()).toHaveProperty('disabled', true);
    fireEvent.click(switchButton());
    expect(win.seen()).not.toContain('PUT /api/me/customer-type');

    win.routes.set(SETTINGS, () => httpResponse(200, { customer_type: 'credit' }));
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    await waitFor(() => expect(screen.queryByText(/Could not reach tamrik\.no/)).toBeNull());
    expect(switchButton()).toHaveProperty('disabled', false);
  });

  it.each([
    ['without an active key', [], ['Add a key', 'Go to chat']],
    ['with an active key', [{ active: false }, { active: true }], ['Go to chat']],
  ])('switches to own key %s, refreshing the caches and the model store', async (_name, keys, buttons) => {
    fixtures.keys = keys;
    await mount();
    await waitFor(() => expect(switchButton()).toHaveProperty('disabled', false));
    fireEvent.click(screen.getByRole('button', { name: /Switch to own-key mode/ }));
    const result = await screen.findByTestId('switch-result');
    expect(result.textContent).toContain('You are now on your own provider key');
    await waitFor(() =>
      expect([...result.querySelectorAll('button')].map((b) => b.textContent)).toEqual([...buttons, 'Close']),
    );
    expect(screen.getByTestId('active-choice').textContent).toBe('Own API key');
    expect(store.getState().apiMode).toBe('own-key');
    expect(fixtures.calls).toEqual([
      'invalidateAllowedModels',
      'invalidateAllowedModelsRich',
      'loadAllowedModels',
      'loadModels',
    ]);
    expect(win.seen().filter((p) => p === SETTINGS)).toHaveLength(2);
  });

  it('offers buying credits after a switch to credits with an empty balance', async () => {
    customerType = 'api';
    await mount();
    await waitFor(() => expect(switchButton()).toHaveProperty('disabled', false));
    fireEvent.click(screen.getByRole('button', { name: /Switch to Credits/ }));
    const result = await screen.findByTestId('switch-result');
    expect(result.textContent).toContain('You are on credits — but your balance is empty');
    fireEvent.click(screen.getByRole('button', { name: 'Buy credits' }));
    expect(store.getState().showBuyCreditsModal).toBe(true);
    expect(store.getState().buyCreditsReason).toBe('lowBalance');
    expect(store.getState().apiMode).toBe('corvina-credits');
  });

  it('shows the error and changes nothing when the switch is refused', async () => {
    win.routes.set('PUT /api/me/customer-type', () => httpResponse(409, {}));
    await mount();
    await waitFor(() => expect(switchButton()).toHaveProperty('disabled', false));
    fireEvent.click(switchButton());
    expect((await screen.findByRole('alert')).textContent).toBe('Could not save. Try again.');
    expect(store.getState().apiMode).toBe('corvina-credits');
    expect(fixtures.calls).toEqual([]);
  });

  it('splits by the settings while the worked example keeps 60/40, and shows the discount', async () => {
    win.routes.set(SETTINGS, () => httpResponse(200, { savings_share_customer: 0.65, savings_share_tamrik: 0.35 }));
    store.getState().setEnterpriseDiscount(12.345678, 'Volume', null);
    await mount();
    await waitFor(() =>
      expect(screen.getByTestId('split-legend').textContent).toBe('Your share: 65% · Tamrik share: 35%'),
    );
    expect(screen.getByText('Your share 60%', { exact: false })).toBeTruthy();
    expect(screen.getByText('1.0000 USD')).toBeTruthy();
    expect(screen.getByText('0.520000 USD')).toBeTruthy();
    expect(screen.getByTestId('enterprise-discount').textContent).toContain('−12.3457%');
    expect(screen.getByTestId('enterprise-discount').textContent).toContain('Reason: Volume');
  });
});
