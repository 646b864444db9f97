import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { httpResponse } from '../host/fakeHost';
import { setUserId } from '../foundation/testWindow';
import { openBillingWindow, type BillingWindow } from './testSupport';

vi.mock('../account', async (original) => ({
  ...(await original<object>()),
  getAccessToken: async () => 'token-1',
}));

// The first render of a test imports the window's modules afresh, which is slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

let win: BillingWindow;
let warn: ReturnType<typeof vi.spyOn>;

async function mount() {
  await (await import('../foundation/db')).getDb();
  setUserId(win.sql, 'u1');
  const { useSettingsStore } = await import('../foundation/settingsStore');
  useSettingsStore.setState({ language: 'en', currency: 'usd' });
  const { AutoTopupSettings } = await import('./AutoTopupSettings');
  return render(<AutoTopupSettings />);
}

beforeEach(async () => {
  win = await openBillingWindow();
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  win.dispose();
});

describe('AutoTopupSettings', () => {
  it('renders nothing when the setting cannot be read', async () => {
    const { container } = await mount();
    await waitFor(() => expect(win.seen()).toContain('GET /api/me/autotopup'));
    await waitFor(() => expect(container.innerHTML).toBe(''));
  });

  it("shows the billing default for a non-positive trigger and always the billing settings' amount", async () => {
    win.routes.set('GET /api/me/autotopup', () =>
      httpResponse(200, { enabled: false, trigger_usd: 0, last_purchase_usd: 40 }),
    );
    await mount();
    await screen.findByRole('button', { name: 'Enable' });
    expect(screen.getByText(/When your balance drops below/).textContent).toBe(
      'When your balance drops below 5.0000 USD, we automatically buy 15.0000 USD of credits.',
    );
    expect(warn).toHaveBeenCalledWith(
      '[AutoTopupSettings] Quarn returned non-positive triggerUsd=0; using billing-settings default 5',
    );
  });

  it('switches on, and keeps the old state with one error line on failure', async () => {
    win.routes.set('GET /api/me/autotopup', () => httpResponse(200, { enabled: false, trigger_usd: 8 }));
    win.routes.set('PUT /api/me/autotopup', () => httpResponse(503, ''));
    await mount();
    fireEvent.click(await screen.findByRole('button', { name: 'Enable' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Could not save. Try again. (HTTP 503)');
    expect(screen.getByRole('button', { name: 'Enable' })).toBeTruthy();

    win.routes.set('PUT /api/me/autotopup', () => httpResponse(200, {}));
    fireEvent.click(screen.getByRole('button', { name: 'Enable' }));
    await screen.findByText('Saved');
    expect(screen.getByRole('button', { name: 'Disable' })).toBeTruthy();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
