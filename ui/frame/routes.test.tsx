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

describe("the window's first screen", () => {
  afterEach(() => {
    vi.doUnmock('./routes');
    vi.unstubAllGlobals();
  });

  it("is fetched only once the start-up's first host calls are out, so its code does not hold them back", async () => {
    const sentBefore: string[][] = [];
    // The window's background services go on line at mount; here they find it down.
    vi.stubGlobal('fetch', () => Promise.reject(new Error('offline')));
    vi.doMock('./routes', async (original) => ({
      ...(await original<typeof import('./routes')>()),
      preloadFirstScreen: () => sentBefore.push(win.host.calls.map((c) => c.cmd)),
    }));
    const { App } = await import('./App');
    const { MemoryRouter } = await import('react-router');
    await act(async () => {
      render(
        <MemoryRouter>
          <App />
        </MemoryRouter>,
      );
    });
    expect(sentBefore).toHaveLength(1);
    expect(sentBefore[0]).toEqual(expect.arrayContaining(['get_credential', 'plugin:sql|load']));
  });
});
