import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { httpResponse } from '../host/fakeHost';
import { deferred, openBillingWindow, type BillingWindow } from './testSupport';

const auth = vi.hoisted(() => ({ token: 'token-1' as string | null }));
vi.mock('../account', async (original) => ({
  ...(await original<object>()),
  getAccessToken: async () => auth.token,
}));

// The first render of a test imports the window's modules afresh, which is slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

let win: BillingWindow;
let opened: string[];

async function showDialog(reason?: 'lowBalance' | 'userInitiated', language: 'en' | 'nb' = 'en') {
  const { BuyCreditsModal } = await import('./BuyCreditsModal');
  const { useSettingsStore } = await import('../foundation/settingsStore');
  const store = useSettingsStore.getState();
  store.setLanguage(language);
  render(<BuyCreditsModal />);
  act(() => useSettingsStore.getState().setShowBuyCreditsModal(true, reason));
  return useSettingsStore;
}

const continueButton = () => screen.getByRole('button', { name: 'Continue to checkout' });

beforeEach(async () => {
  auth.token = 'token-1';
  win = await openBillingWindow();
  opened = [];
  win.host.handle('plugin:shell|open', ({ path }) => {
    opened.push(path);
    return null;
  });
});
afterEach(() => {
  cleanup();
  win.dispose();
});

describe('BuyCreditsModal', () => {
  it('starts on the preset 10 with the default minimum, and follows the minimum of the billing settings', async () => {
    await showDialog();
    expect(screen.getByRole('button', { name: '$10' }).getAttribute('aria-pressed')).toBe('true');
    expect(continueButton()).toHaveProperty('disabled', false);
    cleanup();

    win.routes.set('GET /api/me/billing-settings', () => httpResponse(200, { min_credit_purchase_usd: 20 }));
    const { getBillingSettings } = await import('./billingSettings');
    await getBillingSettings();
    await showDialog();
    expect(screen.getByRole('status').textContent).toBe('Minimum 20.0000 USD');
    expect(continueButton()).toHaveProperty('disabled', true);
    fireEvent.click(screen.getByRole('button', { name: '$25' }));
    expect(screen.queryByRole('status')).toBeNull();
    expect(continueButton()).toHaveProperty('disabled', false);
  });

  it.each([
    ['0', 'Amount must be greater than zero', true],
    ['10001', 'Maximum 10000.0000 USD per top-up', true],
    ['abc', null, true],
    ['7,5', null, false],
  ])('custom text %j shows %j', async (text, notice, disabled) => {
    await showDialog();
    fireEvent.change(screen.getByRole('textbox', { name: 'Custom amount' }), { target: { value: text } });
    expect(screen.queryByRole('status')?.textContent ?? null).toBe(notice);
    expect(continueButton()).toHaveProperty('disabled', disabled);
    // A typed amount takes the highlight from the preset.
    expect(screen.getByRole('button', { name: '$10' }).getAttribute('aria-pressed')).toBe('false');
  });

  it('opens an https checkout address in the browser and closes', async () => {
    win.routes.set('POST /api/checkout/create', () => httpResponse(200, { session_url: 'https://pay.example/s' }));
    const store = await showDialog('lowBalance');
    fireEvent.change(screen.getByRole('textbox', { name: 'Custom amount' }), { target: { value: '7,5' } });
    fireEvent.click(continueButton());
    await waitFor(() => expect(opened).toEqual(['https://pay.example/s']));
    expect(win.requests.find((r) => r.method === 'POST')?.body).toBe('{"amount_usd":7.5}');
    expect(store.getState().showBuyCreditsModal).toBe(false);
    expect(store.getState().buyCreditsReason).toBeNull();
  });

  it.each([
    ['an http address', 200, { url: 'http://pay.example/s' }, 'Could not start checkout. Try again.'],
    ['a 400 with HTML', 400, '<b>Too</b> small', '<b>Too</b> small'],
    ['a 400 with a JSON message', 400, { message: 'At least $5' }, 'At least $5'],
    ['a 500', 500, '', 'HTTP 500'],
  ])('shows the error for %s as text and opens nothing', async (_name, status, body, text) => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    win.routes.set('POST /api/checkout/create', () => httpResponse(status, body));
    await showDialog();
    fireEvent.click(continueButton());
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toBe(text);
    expect(alert.querySelector('b')).toBeNull();
    expect(opened).toEqual([]);
  });

  it('opens the billing page of the web site when the checkout endpoint is missing', async () => {
    await showDialog();
    fireEvent.click(continueButton());
    await waitFor(() => expect(opened).toHaveLength(1));
    expect(new URL(opened[0]).pathname).toBe('/Account/Logout');
    expect(new URL(opened[0]).searchParams.get('ReturnUrl')).toBe('/Customer/Billing');
  });

  it('ignores Escape while processing, and closes on Escape otherwise', async () => {
    const answer = deferred<ReturnType<typeof httpResponse>>();
    win.routes.set('POST /api/checkout/create', () => answer.promise);
    const store = await showDialog();
    fireEvent.click(continueButton());
    await screen.findByText('Opening checkout…');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(store.getState().showBuyCreditsModal).toBe(true);
    answer.resolve(httpResponse(503, ''));
    await screen.findByRole('alert');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(store.getState().showBuyCreditsModal).toBe(false);
  });

  it('colours the balance by its band, danger for a low-balance opening, and names the kept bonus', async () => {
    const { useSettingsStore } = await import('../foundation/settingsStore');
    useSettingsStore.getState().setCreditBalance(3);
    await showDialog('lowBalance');
    expect(screen.getByTestId('buy-credits-balance').className).toContain('text-corvina-danger');
    expect(screen.getByTestId('buy-credits-balance').textContent).toBe('3.0000 USD');
    expect(screen.getByText(/Your free signup bonus \(3\.0000 USD\) stays/)).toBeTruthy();
  });

  it.each([
    ['en', ['Credit Balance', 'Why your credits last longer here', 'You pay provider list price']],
    ['nb', ['Kredittbalanse', 'Hvorfor kredittene dine varer lenger her', 'Du betaler leverandørens listepris']],
  ] as const)('speaks %s throughout, with no dictionary key shown', async (language, texts) => {
    await showDialog(undefined, language);
    const shown = screen.getByRole('dialog').textContent ?? '';
    for (const text of texts) expect(shown).toContain(text);
    expect(shown).not.toMatch(/\b(settings|chat|buyCredits|common)\.[a-zA-Z]+/);
  });

  it('drops the answer of a checkout whose dialog was closed while it ran', async () => {
    const first = deferred<ReturnType<typeof httpResponse>>();
    let calls = 0;
    win.routes.set('POST /api/checkout/create', () => {
      calls += 1;
      return calls === 1 ? first.promise : httpResponse(200, { url: 'https://pay.example/second' });
    });
    const store = await showDialog();
    fireEvent.click(continueButton());
    await screen.findByText('Opening checkout…');
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(store.getState().showBuyCreditsModal).toBe(false);

    act(() => store.getState().setShowBuyCreditsModal(true, 'userInitiated'));
    first.resolve(httpResponse(200, { url: 'https://pay.example/first' }));
    await new Promise((r) => setTimeout(r, 50));
    // The reopened dialog stays, and the abandoned checkout opens no page.
    expect(store.getState().showBuyCreditsModal).toBe(true);
    expect(opened).toEqual([]);

    fireEvent.click(continueButton());
    await waitFor(() => expect(opened).toEqual(['https://pay.example/second']));
    expect(store.getState().showBuyCreditsModal).toBe(false);
  });
});
