import { act, cleanup, render, screen } from '@testing-library/react';
import { startTransition, Suspense } from 'react';
import { createRoot } from 'react-dom/client';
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

  // React replays a render that `use` suspended when the chunk comes in before it gave up on it; that
  // replay, the screen now loaded, must meet the hooks of the first try, or React throws the render
  // away and draws the whole window again.
  it('shows a chunk that arrives during its first render without React redrawing the window', async () => {
    const { lazyScreen } = await import('./routes');
    const Screen = lazyScreen(() => Promise.resolve({ Screen: () => <p>the screen</p> }), 'Screen');
    const recovered: unknown[] = [];
    const host = document.body.appendChild(document.createElement('div'));
    const root = createRoot(host, { onRecoverableError: (error) => recovered.push(error) });
    await act(async () => {
      startTransition(() => root.render(shown(Screen)));
    });
    expect(host.textContent).toBe('the screen');
    expect(recovered).toEqual([]);
    act(() => root.unmount());
    host.remove();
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
