import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter, Route, Routes, useLocation } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openTestWindow, type TestWindow } from '../foundation/testWindow';
import { httpResponse } from '../host/fakeHost';

let win: TestWindow;

function jwt(payload: Record<string, unknown>): string {
  const part = (o: unknown) => Buffer.from(JSON.stringify(o)).toString('base64url');
  return `${part({ alg: 'none' })}.${part(payload)}.sig`;
}

function Where() {
  return <div data-testid="where">{useLocation().pathname}</div>;
}

async function mount(path: string, element: React.ReactNode) {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path={path} element={element} />
        <Route path="*" element={<Where />} />
      </Routes>
    </MemoryRouter>,
  );
}

beforeEach(async () => {
  win = await openTestWindow();
  for (const level of ['log', 'info', 'debug', 'warn', 'error'] as const)
    vi.spyOn(console, level).mockImplementation(() => {});
  for (const cmd of ['plugin:window|unminimize', 'plugin:window|set_focus', 'oidc_cancel_callback'] as const) {
    win.host.handle(cmd, () => null);
  }
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  win.dispose();
});

// The sign-in screen started by a launch link, showing its question about the account.
async function showHandoffQuestion() {
  win.host.handle('take_launch_deeplink', () => 'tamrik-kvx://auth?code=one-time');
  win.host.scriptHttp(() =>
    httpResponse(200, { access_token: 'acc', expires_in: 3600, id_token: jwt({ sub: 'u-1', email: 'kari@x.no' }) }),
  );
  const { OnboardingView } = await import('./OnboardingView');
  await mount('/onboarding', <OnboardingView banner={null} />);
  await screen.findByText(/Sign in as kari@x.no\?/, undefined, { timeout: 15_000 });
}

describe('the sign-in screen', () => {
  it('starts a hand-off from the launch link, asks about an unasked account and signs in on yes', async () => {
    await showHandoffQuestion();
    // A second link while the first is in use is ignored.
    act(() => win.host.emitFromHost('deeplink-received', 'tamrik-kvx://auth?code=other'));
    fireEvent.click(screen.getByTestId('handoff-yes'));
    await waitFor(() => expect(screen.getByTestId('where').textContent).toBe('/welcome'), { timeout: 15_000 });
    expect(win.credentials.entries.get('AUTH_TOKEN')).toBe('acc');
    const exchanges = win.host.calls.filter((c) => JSON.stringify(c.args).includes('token-exchange'));
    expect(exchanges).toHaveLength(1);
  }, 40_000);

  it.each([
    ['another scheme', 'https://tamrik.no/?code=x'],
    ['no code', 'tamrik-kvx://auth'],
  ])('ignores a link with %s', async (_name, link) => {
    win.host.handle('take_launch_deeplink', () => link);
    const seen = win.host.scriptHttp(() => httpResponse(500, ''));
    const { OnboardingView } = await import('./OnboardingView');
    await mount('/onboarding', <OnboardingView banner={null} />);
    await waitFor(() => expect(win.host.calls.some((c) => c.cmd === 'take_launch_deeplink')).toBe(true));
    await new Promise((r) => setTimeout(r, 20));
    expect(seen).toHaveLength(0);
    expect(screen.getByTestId('signin-button').textContent).toBe('Sign in with Tamrik');
  });

  it('cancels a hand-off whose question is open: the question closes and nobody is signed in', async () => {
    await showHandoffQuestion();
    fireEvent.click(screen.getByText('Cancel sign-in'));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect((screen.getByTestId('signin-button') as HTMLButtonElement).disabled).toBe(false);
    await new Promise((r) => setTimeout(r, 50));
    expect(win.credentials.entries.has('AUTH_TOKEN')).toBe(false);
    expect(screen.queryByTestId('where')).toBeNull();
  }, 40_000);

  it('cancels a waiting browser sign-in back to idle with the button usable at once', async () => {
    win.host.handle('take_launch_deeplink', () => null);
    win.host.handle('oidc_login', () => new Promise(() => {}));
    const { OnboardingView } = await import('./OnboardingView');
    await mount('/onboarding', <OnboardingView banner={null} />);
    fireEvent.click(screen.getByTestId('signin-button'));
    await screen.findByText('Waiting for sign-in to complete…', undefined, { timeout: 10_000 });
    fireEvent.click(screen.getByText('Cancel sign-in'));
    expect((screen.getByTestId('signin-button') as HTMLButtonElement).disabled).toBe(false);
    expect(screen.getByTestId('signin-button').textContent).toBe('Sign in with Tamrik');
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('the logout', () => {
  it('closes on Escape, and confirming ends on the sign-in screen with the tokens gone and provider keys kept', async () => {
    win.credentials.entries.set('AUTH_TOKEN', 'acc');
    win.credentials.entries.set('REFRESH_TOKEN', 'ref');
    win.credentials.entries.set('CORVINA_API_KEY', 'proxy');
    win.credentials.entries.set('PROVIDER_API_KEY_OPENAI', '{"k":"sk-1","a":true}');
    const { useSettingsStore } = await import('../foundation/settingsStore');
    const { LogoutConfirmDialog } = await import('./SessionViews');
    useSettingsStore.setState({ isConnectedToTamrik: true, userEmail: 'k@x', showLogoutConfirm: true });
    useSettingsStore.getState().setCreditBalance(12);
    await mount('/profile', <LogoutConfirmDialog />);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();

    act(() => useSettingsStore.getState().setShowLogoutConfirm(true));
    fireEvent.click(screen.getByText('Log out', { selector: 'button' }));
    await waitFor(() => expect(screen.getByTestId('where').textContent).toBe('/onboarding'), { timeout: 10_000 });
    for (const key of ['AUTH_TOKEN', 'REFRESH_TOKEN', 'CORVINA_API_KEY'])
      expect(win.credentials.entries.has(key)).toBe(false);
    expect(win.credentials.entries.has('PROVIDER_API_KEY_OPENAI')).toBe(true);
    expect(useSettingsStore.getState()).toMatchObject({
      isConnectedToTamrik: false,
      userEmail: '',
      showLogoutConfirm: false,
      // The next user's balance is unknown until their profile comes, not empty.
      creditBalance: 0,
      creditBalanceKnown: false,
    });
  });

  it('"Sign in again" on the session warning opens the confirmation, not the browser', async () => {
    const { useSettingsStore } = await import('../foundation/settingsStore');
    const { SessionWarningBanner } = await import('./SessionViews');
    useSettingsStore.setState({ sessionWarning: true });
    await mount('/chat', <SessionWarningBanner />);
    fireEvent.click(screen.getByText('Sign in again'));
    expect(useSettingsStore.getState().showLogoutConfirm).toBe(true);
    expect(win.host.calls.some((c) => c.cmd === 'oidc_login')).toBe(false);
  });
});

describe('the welcome screen', () => {
  it('continues with the own-key choice to the key screen even when saving the customer type fails', async () => {
    const { useSettingsStore } = await import('../foundation/settingsStore');
    const { GetStartedView } = await import('./GetStartedView');
    const refused = async () => {
      throw new Error('Request failed');
    };
    await mount('/welcome', <GetStartedView setCustomerType={refused} />);
    fireEvent.click(screen.getByText('My own provider key'));
    fireEvent.click(screen.getByTestId('welcome-continue'));
    await waitFor(() => expect(screen.getByTestId('where').textContent).toBe('/my-api-keys'), { timeout: 10_000 });
    expect(useSettingsStore.getState()).toMatchObject({ apiMode: 'own-key', welcomeCompleted: true });
  });
});
