// The root's start-up, on the fake host: when its host calls go out.
import { act, cleanup, render } from '@testing-library/react';
import { createRoot } from 'react-dom/client';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { openTestWindow, type TestWindow } from '../foundation/testWindow';

// The first render of a test imports the window's modules afresh, which is slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

let win: TestWindow;
// The window's background services go on line at mount, and some still after it ends; here they find
// it down.
const realFetch = globalThis.fetch;
beforeAll(() => {
  globalThis.fetch = () => Promise.reject(new Error('offline'));
});
afterAll(() => {
  globalThis.fetch = realFetch;
});
beforeEach(async () => {
  win = await openTestWindow();
});
afterEach(() => {
  cleanup();
  vi.doUnmock('./routes');
  vi.unstubAllGlobals();
  win.dispose();
});

async function mountApp() {
  const { App } = await import('./App');
  const { MemoryRouter } = await import('react-router');
  return (
    <MemoryRouter>
      <App />
    </MemoryRouter>
  );
}

describe('start-up', () => {
  it('sends its first host calls in the commit that first shows the splash, before the web view draws it', async () => {
    const app = await mountApp();
    const container = document.createElement('div');
    document.body.append(container);
    // As in the program: a plain render, its commit in a task of its own; a mutation observer runs
    // right after that task, before any later one (where ordinary effects run).
    vi.stubGlobal('IS_REACT_ACT_ENVIRONMENT', false);
    const root = createRoot(container);
    const sentAtCommit = await new Promise<string[]>((resolve) => {
      new MutationObserver((_, observer) => {
        observer.disconnect();
        resolve(win.host.calls.map((c) => c.cmd));
      }).observe(container, { childList: true, subtree: true });
      root.render(app);
    });
    expect(container.textContent).toContain('Loading...');
    root.unmount();
    container.remove();
    expect(sentAtCommit).toEqual(expect.arrayContaining(['get_credential', 'plugin:sql|load']));
  });

  it("fetches the window's first screen only once its first host calls are out, so that code does not hold them back", async () => {
    const sentBefore: string[][] = [];
    vi.doMock('./routes', async (original) => ({
      ...(await original<typeof import('./routes')>()),
      preloadFirstScreen: () => sentBefore.push(win.host.calls.map((c) => c.cmd)),
    }));
    const app = await mountApp();
    await act(async () => {
      render(app);
    });
    expect(sentBefore).toHaveLength(1);
    expect(sentBefore[0]).toEqual(expect.arrayContaining(['get_credential', 'plugin:sql|load']));
  });
});
