import { act, render, screen } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router';

vi.mock('../profile/Profile', () => ({ Profile: () => <div data-testid="profile-page" /> }));
vi.mock('../../billing/screens', () => ({
  PaymentMethodSettings: () => <div data-testid="panel">billing</div>,
  AgentStatusCard: ({ variant }: { variant: string }) => <div data-testid="panel">agent {variant}</div>,
}));
vi.mock('./AppearanceSettings', () => ({ AppearanceSettings: () => <div data-testid="panel">appearance</div> }));
vi.mock('./NotificationPreferences', () => ({
  NotificationPreferences: () => <div data-testid="panel">notifications</div>,
}));
vi.mock('../../models/screens', () => ({ ModelPreferencesPanel: () => <div data-testid="panel">models</div> }));

import { SettingsView } from './SettingsView';

// Rendering is slow on a loaded machine; a first render can take seconds.
vi.setConfig({ testTimeout: 20_000 });

function open(entry: string) {
  const router = createMemoryRouter(
    [
      { path: '/settings', element: <SettingsView /> },
      { path: '/profile', element: <div data-testid="route">profile route</div> },
      { path: '/settings/providers', element: <div data-testid="route">providers route</div> },
      { path: '/chat', element: <div data-testid="route">chat</div> },
    ],
    { initialEntries: ['/chat', entry], initialIndex: 1 },
  );
  render(<RouterProvider router={router} />);
  return router;
}

describe('?tab=', () => {
  it.each([
    ['/settings', 'billing'],
    ['/settings?tab=nonsense', 'billing'],
    ['/settings?tab=appearance', 'appearance'],
    ['/settings?tab=models', 'models'],
    ['/settings?tab=notifications', 'notifications'],
    ['/settings?tab=agent', 'agent settings'],
    ['/settings?tab=billing', 'billing'],
  ])('%s shows %s', (entry, panel) => {
    open(entry);
    expect(screen.getByTestId('panel').textContent).toBe(panel);
  });

  it('shows exactly the profile page for profile', () => {
    open('/settings?tab=profile');
    expect(screen.getByTestId('profile-page')).toBeTruthy();
    expect(screen.queryByTestId('settings-view')).toBeNull();
  });

  it.each([
    ['/settings?tab=account', '/profile', 'profile route'],
    ['/settings?tab=api-mode', '/settings/providers', 'providers route'],
  ])('%s forwards to %s replacing the history entry', async (entry, path, text) => {
    const router = open(entry);
    expect((await screen.findByTestId('route')).textContent).toBe(text);
    expect(router.state.location.pathname).toBe(path);
    await act(() => router.navigate(-1));
    expect(router.state.location.pathname).toBe('/chat');
  });

  it('follows later tab names and keeps the tab for other values', async () => {
    const router = open('/settings?tab=models');
    await act(() => router.navigate('/settings?tab=bogus'));
    expect(screen.getByTestId('panel').textContent).toBe('models');
    await act(() => router.navigate('/settings'));
    expect(screen.getByTestId('panel').textContent).toBe('models');
    await act(() => router.navigate('/settings?tab=appearance'));
    expect(screen.getByTestId('panel').textContent).toBe('appearance');
  });
});
