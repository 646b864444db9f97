import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openTestWindow, type TestWindow } from '../foundation/testWindow';
import { welcomeProblem } from './ScalingProofCard';

// The first render of a test imports the window's modules afresh, which is slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

describe('welcome problem', () => {
  it.each([
    ['corvina-credits', false, 5, [], 'noCorvinaConnection'],
    ['corvina-credits', true, 0, [], 'zeroBalance'],
    ['corvina-credits', true, 1, [], null],
    ['own-key', true, 0, [{ active: false }], 'noProviderKey'],
    ['own-key', false, 0, [{ active: true }], null],
  ])(
    '%s, connected %s, balance %s, keys %j: %s',
    (apiMode, isConnectedToTamrik, creditBalance, providerKeys, problem) => {
      expect(welcomeProblem({ apiMode, isConnectedToTamrik, creditBalance, providerKeys })).toBe(problem);
    },
  );
});

describe('ScalingProofCard', () => {
  let win: TestWindow;
  beforeEach(async () => {
    win = await openTestWindow();
  });
  afterEach(() => {
    cleanup();
    win.dispose();
  });

  it('offers the welcome message before any memory point, and hands it to the chat', async () => {
    const { useSettingsStore } = await import('../foundation/settingsStore');
    useSettingsStore.setState({
      language: 'en',
      apiMode: 'corvina-credits',
      isConnectedToTamrik: true,
      creditBalance: 2,
    });
    const { useChatStore } = await import('../foundation/chatStore');
    const { ScalingProofCard } = await import('./ScalingProofCard');
    render(
      <MemoryRouter initialEntries={['/analytics']}>
        <Routes>
          <Route path="/analytics" element={<ScalingProofCard />} />
          <Route path="/chat" element={<p>chat</p>} />
        </Routes>
      </MemoryRouter>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Click here to send your first message' }));
    expect(screen.getByText('chat')).toBeTruthy();
    expect(useChatStore.getState().pendingSeedPrompt).toEqual({
      text: expect.stringMatching(/^Please congratulate me on installing Corvina/),
      autoSend: true,
    });
  });

  // Each blocking problem leads to the setting that mends it, with the icon that names it.
  it.each([
    [
      'not signed in',
      { apiMode: 'corvina-credits', isConnectedToTamrik: false },
      'lucide-key-round',
      '/settings?tab=api-mode',
    ],
    ['no provider key', { apiMode: 'own-key', providerKeys: [] }, 'lucide-key-round', '/settings?tab=api-mode'],
    [
      'an empty balance',
      { apiMode: 'corvina-credits', isConnectedToTamrik: true, creditBalance: 0 },
      'lucide-wallet',
      '/credit-balance',
    ],
  ])('with %s, the fix goes where it is mended', async (_case, state, icon, to) => {
    const { useSettingsStore } = await import('../foundation/settingsStore');
    useSettingsStore.setState({ language: 'en', ...state } as never);
    const { ScalingProofCard } = await import('./ScalingProofCard');
    const { useLocation } = await import('react-router');
    function Where() {
      const location = useLocation();
      return <p data-testid="where">{location.pathname + location.search}</p>;
    }
    const { container } = render(
      <MemoryRouter initialEntries={['/analytics']}>
        <Routes>
          <Route path="/analytics" element={<ScalingProofCard />} />
          <Route path="*" element={<Where />} />
        </Routes>
      </MemoryRouter>,
    );
    expect(container.querySelector(`.rounded-full svg.${icon}`)).not.toBeNull();
    fireEvent.click(screen.getByRole('button', { name: /Open settings|Buy credits/ }));
    expect(screen.getByTestId('where').textContent).toBe(to);
  });
});
