import { act, cleanup, render, screen } from '@testing-library/react';
import { Suspense } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openTestWindow, type TestWindow } from '../foundation/testWindow';

// The first render of a test imports the window's modules afresh, which is slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

let win: TestWindow;
beforeEach(async () => {
  win = await openTestWindow();
});
afterEach(() => {
  cleanup();
  win.dispose();
});

function chunk() {
  let arrive!: () => void;
  const load = vi.fn(
    () =>
      new Promise<{ Screen: () => React.JSX.Element }>((resolve) => {
        arrive = () => resolve({ Screen: () => <p>the screen</p> });
      }),
  );
  return { load, arrive: () => arrive() };
}

const shown = (Screen: React.ComponentType) => (
  <Suspense fallback={<p>waiting</p>}>
    <Screen />
  </Suspense>
);

describe('lazyScreen', () => {
  it('shows a screen whose chunk was fetched ahead in the same commit, without a fallback', async () => {
    const { lazyScreen } = await import('./routes');
    const { load, arrive } = chunk();
    const Screen = lazyScreen(load, 'Screen');
    const fetched = Screen.preload();
    arrive();
    await fetched;
    act(() => {
      render(shown(Screen));
    });
    expect(screen.getByText('the screen')).toBeTruthy();
    expect(screen.queryByText('waiting')).toBeNull();
  });

  it('waits for a chunk still on its way, fetches it once, and then shows every copy at once', async () => {
    const { lazyScreen } = await import('./routes');
    const { load, arrive } = chunk();
    const Screen = lazyScreen(load, 'Screen');
    await act(async () => {
      render(shown(Screen));
    });
    expect(screen.getByText('waiting')).toBeTruthy();
    await act(async () => {
      arrive();
      await Screen.preload();
    });
    expect(await screen.findByText('the screen')).toBeTruthy();
    cleanup();
    act(() => {
      render(shown(Screen));
    });
    expect(screen.getByText('the screen')).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(1);
  });
});
