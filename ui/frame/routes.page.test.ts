import { afterEach, describe, expect, it } from 'vitest';
import { openPage, untilReady, type PageSession } from '../testing/pageHarness';

let session: PageSession | null = null;
afterEach(async () => {
  await session?.close();
  session = null;
});

const pathOf = (s: PageSession) => new URL(s.page.url()).pathname;

// Moves the page's router to `path` as a link would, without reloading the page.
async function go(s: PageSession, path: string): Promise<void> {
  await s.page.evaluate((to) => {
    window.history.pushState({}, '', to);
    window.dispatchEvent(new PopStateEvent('popstate'));
  }, path);
}

describe('route guards', () => {
  const TABLE: [string, { isConnectedToTamrik: boolean; welcomeCompleted: boolean }, [string, string][]][] = [
    [
      'signed out',
      { isConnectedToTamrik: false, welcomeCompleted: false },
      [
        ['/chat', '/onboarding'],
        ['/welcome', '/onboarding'],
        ['/no-such-page', '/onboarding'],
        ['/quickchat', '/quickchat'],
      ],
    ],
    [
      'signed in, welcome pending',
      { isConnectedToTamrik: true, welcomeCompleted: false },
      [
        ['/chat', '/welcome'],
        ['/onboarding', '/welcome'],
        ['/no-such-page', '/welcome'],
        ['/quickchat', '/quickchat'],
      ],
    ],
    [
      'signed in and welcomed',
      { isConnectedToTamrik: true, welcomeCompleted: true },
      [
        ['/onboarding', '/chat'],
        ['/welcome', '/chat'],
        ['/savings', '/dashboard'],
        ['/no-such-page', '/chat'],
        ['/quickchat', '/quickchat'],
        ['/settings/providers/openai', '/settings/providers/openai'],
      ],
    ],
  ];
  it.each(TABLE)('%s', async (_name, settings, cases) => {
    session = await openPage({ path: '/', settings });
    await untilReady(session);
    for (const [path, expected] of cases) {
      await go(session, path);
      await expect.poll(() => pathOf(session!), { message: `${path} ends on ${expected}` }).toBe(expected);
    }
  });

  it('a signed-in start marks the first frame on /chat, in the frame, after the splash', async () => {
    session = await openPage({ path: '/', settings: { isConnectedToTamrik: true, welcomeCompleted: true } });
    await untilReady(session);
    expect(pathOf(session)).toBe('/chat');
    await session.page.getByRole('menubar', { name: 'Main menu' }).waitFor();
    expect(await session.page.getByText('Loading...').count()).toBe(0);
  });

  // What the page holds when the splash first gives way, and when the first frame after the splash is
  // marked: the screen the start path leads to must be drawn in the marked frame, and, where no guard
  // sends the window on, already in the first view tree after the splash rather than a render and a
  // frame behind a redirect.
  const SIGNED_IN = { isConnectedToTamrik: true, welcomeCompleted: true };
  const FIRST_FRAMES: [string, string, typeof SIGNED_IN, string, string, boolean][] = [
    ['signed in, on the start page', '/', SIGNED_IN, '/chat', '[data-testid=chat-view]', true],
    ['signed in, on the index page', '/index.html', SIGNED_IN, '/chat', '[data-testid=chat-view]', true],
    [
      'signed out, on the index page (the guard redirects)',
      '/index.html',
      { isConnectedToTamrik: false, welcomeCompleted: false },
      '/onboarding',
      '[data-testid=signin-button]',
      false,
    ],
    ['the quick chat', '/quickchat', SIGNED_IN, '/quickchat', '[data-testid=quick-chat]', true],
  ];
  it.each(FIRST_FRAMES)(
    '%s: the marked first frame draws its screen',
    async (_name, start, settings, path, screen, direct) => {
      session = await openPage({
        path: start,
        settings,
        setup: async ({ page }) => {
          await page.addInitScript((selector) => {
            const seen = () => ({ path: location.pathname, screen: document.querySelector(selector) !== null });
            const shown: { afterSplash?: unknown; atReady?: unknown } = {};
            Object.assign(window, { shown });
            new MutationObserver((_, observer) => {
              const root = document.getElementById('root');
              if (!shown.afterSplash && root?.firstChild && !root.textContent?.includes('Loading...')) {
                shown.afterSplash = seen();
              }
              if (!document.documentElement.hasAttribute('data-corvina-ready')) return;
              observer.disconnect();
              shown.atReady = seen();
            }).observe(document, { subtree: true, childList: true, attributes: true });
          }, screen);
        },
      });
      await untilReady(session);
      const shown = await session.page.evaluate(() => (window as { shown?: unknown }).shown);
      expect(shown).toMatchObject({ atReady: { path, screen: true } });
      if (direct) expect(shown).toMatchObject({ afterSplash: { path, screen: true } });
    },
  );
});

describe('error screen', () => {
  // A settings copy whose sidebar groups are not a map breaks the sidebar, which every screen but the
  // chat shows.
  const BROKEN = { isConnectedToTamrik: true, welcomeCompleted: true, sidebarGroupCollapsed: null as never };

  it('replaces the window in the interface language and builds the tree again on "Try again"', async () => {
    session = await openPage({ path: '/chat', settings: BROKEN });
    await untilReady(session);
    const page = session.page;
    await page.getByRole('button', { name: 'EN', exact: true }).click();
    await page.getByRole('menuitem', { name: 'Vis' }).click();
    await page.getByRole('menuitem', { name: 'Dashboard' }).click();
    await page.getByRole('heading', { name: 'Noe gikk galt' }).waitFor();
    await expect(page.getByRole('button', { name: 'Prøv igjen' }).count()).resolves.toBe(1);
    await expect(page.getByRole('button', { name: 'Last appen på nytt' }).count()).resolves.toBe(1);
    await expect(page.locator('pre').count()).resolves.toBe(1);
    expect(session.logs.some((line) => line.startsWith('error [ErrorBoundary]'))).toBe(true);

    // The failure is deterministic: the rebuilt tree fails again, behind a fresh start-up, and so
    // reports a second failure; a button that did nothing would leave the first screen standing.
    const failures = () => session!.logs.filter((line) => line.startsWith('error [ErrorBoundary]')).length;
    const before = failures();
    await page.getByRole('button', { name: 'Prøv igjen' }).click();
    await expect.poll(failures).toBeGreaterThan(before);
    await page.getByRole('heading', { name: 'Noe gikk galt' }).waitFor();
  });

  it('is English when the interface is English', async () => {
    session = await openPage({ path: '/dashboard', settings: BROKEN });
    await session.page.getByRole('heading', { name: 'Something went wrong' }).waitFor();
    await session.page.getByRole('button', { name: 'Reload app' }).waitFor();
  });
});
