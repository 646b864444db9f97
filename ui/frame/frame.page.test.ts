import { afterEach, describe, expect, it } from 'vitest';
import type { ApiRequest, ApiResponse } from '../host';
import { httpResponse } from '../host/fakeHost';
import { openPage, untilReady, type PageSession } from '../testing/pageHarness';

let session: PageSession | null = null;
afterEach(async () => {
  await session?.close();
  session = null;
});

const SIGNED_IN = { isConnectedToTamrik: true, welcomeCompleted: true };
const pathOf = (s: PageSession) => new URL(s.page.url()).pathname;
const callsOf = (s: PageSession, cmd: string) => s.host.calls.filter((c) => c.cmd === cmd);
const delay = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

// Routes the page's HTTP requests by path; anything else is answered 404.
function routeHttp(s: PageSession, routes: Record<string, (req: ApiRequest) => ApiResponse | Promise<ApiResponse>>) {
  return s.host.scriptHttp((req) => {
    const handler = routes[new URL(req.url).pathname];
    return handler ? handler(req) : httpResponse(404);
  });
}

describe('start-up', () => {
  it('reads the keyring before the settings rows, and still ends the splash when the database cannot be read', async () => {
    session = await openPage({
      path: '/',
      setup: (s) => {
        s.sql.failWhen = (call) =>
          call.cmd === 'select' && call.query.includes('FROM settings WHERE key') ? 'disk I/O error' : undefined;
      },
    });
    await untilReady(session);
    await expect.poll(() => pathOf(session!)).toBe('/onboarding');
    expect(session.logs.some((l) => l.startsWith('warning [App] Startup sync skipped:'))).toBe(true);
    // The keyring's proxy and provider keys are read before the first read of a settings row.
    const calls = session.host.calls;
    const firstSettingsRead = calls.findIndex(
      (c) => c.cmd === 'plugin:sql|select' && String((c.args as { query?: string }).query).includes('FROM settings'),
    );
    const keyringReads = calls.flatMap((c, at) =>
      c.cmd === 'get_credential' && /^(CORVINA_API_KEY|PROVIDER_API_KEY_)/.test(String(c.args.key)) ? [at] : [],
    );
    expect(keyringReads.length).toBeGreaterThan(0);
    expect(firstSettingsRead).toBeGreaterThan(Math.max(...keyringReads));
  });

  it('a stored proxy key counts as signed in', async () => {
    session = await openPage({
      path: '/',
      settings: { welcomeCompleted: true },
      credentials: { CORVINA_API_KEY: 'sk-proxy' },
    });
    await untilReady(session);
    await expect.poll(() => pathOf(session!)).toBe('/chat');
  });

  // The saved flag decides at mount, before the keyring has been read.
  it('does not ask the installation locale of a user who was signed in', async () => {
    session = await openPage({
      path: '/',
      settings: SIGNED_IN,
      credentials: { CORVINA_API_KEY: 'sk-proxy' },
      setup: (s) => s.host.handle('get_install_locale', () => 'nb'),
    });
    await untilReady(session);
    await expect.poll(() => pathOf(session!)).toBe('/chat');
    expect(callsOf(session, 'get_install_locale')).toEqual([]);
    expect(await session.page.evaluate(() => document.documentElement.lang)).toBe('en');
  });

  // Read when the first screen's layout meets them, they would hold its first frame. (The typesetter's
  // faces come with its own styles, later.)
  it('fetches every face of the program’s typefaces while the splash is up', async () => {
    session = await openPage({
      path: '/',
      settings: SIGNED_IN,
      setup: (s) => s.host.handle('get_credential', () => new Promise<never>(() => {})),
    });
    await session.page.getByText('Loading...').waitFor();
    const unloaded = () =>
      session!.page.evaluate(() =>
        [...document.fonts]
          .filter((face) => /^"?(Inter|JetBrains Mono)"?$/.test(face.family) && face.status === 'unloaded')
          .map((face) => `${face.family} ${face.weight}`),
      );
    await expect.poll(unloaded).toEqual([]);
    expect(await session.page.evaluate(() => document.documentElement.hasAttribute('data-corvina-ready'))).toBe(false);
  });

  it('adopts the installation locale for a user who is not signed in', async () => {
    session = await openPage({ path: '/', setup: (s) => s.host.handle('get_install_locale', () => 'nb') });
    await untilReady(session);
    await expect.poll(() => session!.page.evaluate(() => document.documentElement.lang)).toBe('no');
  });
});

describe('title bar', () => {
  it('shows the balance in the success colour, marks a failed refresh and still raises the refresh event', async () => {
    session = await openPage({ path: '/chat', settings: { ...SIGNED_IN, creditBalance: 2 } });
    await untilReady(session);
    const page = session.page;
    await page.evaluate(() => {
      (window as unknown as { refreshed: number }).refreshed = 0;
      window.addEventListener('kvx:manual-refresh', () => (window as unknown as { refreshed: number }).refreshed++);
    });
    expect(await page.getByTestId('balance-button').locator('[data-tone]').getAttribute('data-tone')).toBe('success');
    expect(await page.getByRole('button', { name: 'Back' }).count()).toBe(0);
    await page.getByRole('button', { name: 'Refresh balance from tamrik.no' }).click();
    await page.getByTestId('refresh-failed').waitFor();
    expect(await page.evaluate(() => (window as unknown as { refreshed: number }).refreshed)).toBe(1);
  });

  it('drives the window through the window service and switches language and currency', async () => {
    session = await openPage({ path: '/dashboard', settings: SIGNED_IN });
    await untilReady(session);
    const page = session.page;
    await page.getByRole('button', { name: 'Minimize window' }).click();
    await page.getByRole('button', { name: 'Maximize window' }).click();
    await page.getByRole('button', { name: 'Close window' }).click();
    await expect.poll(() => callsOf(session!, 'plugin:window|close').length).toBe(1);
    expect(callsOf(session, 'plugin:window|minimize')).toHaveLength(1);
    expect(callsOf(session, 'plugin:window|toggle_maximize')).toHaveLength(1);
    expect(await page.getByRole('button', { name: 'Back' }).count()).toBe(1);

    const currency = page.getByRole('combobox', { name: 'Currency' });
    expect(await currency.inputValue()).toBe('usd');
    await page.getByRole('button', { name: 'EN', exact: true }).click();
    await expect.poll(() => page.getByRole('combobox', { name: 'Valuta' }).inputValue()).toBe('nok');
  });
});

describe('menu bar', () => {
  it('handles Ctrl+N and Ctrl+1 to 6 outside text fields only, and never with Shift or Alt', async () => {
    session = await openPage({ path: '/help', settings: SIGNED_IN });
    await untilReady(session);
    const page = session.page;
    const search = page.getByPlaceholder('Search articles and FAQ...');
    await search.waitFor();
    await search.focus();
    await page.keyboard.press('Control+3');
    expect(pathOf(session)).toBe('/help');
    await page.locator('h1').click();
    await page.keyboard.press('Control+Shift+3');
    await page.keyboard.press('Control+Alt+1');
    expect(pathOf(session)).toBe('/help');
    await page.keyboard.press('Control+3');
    await expect.poll(() => pathOf(session!)).toBe('/knowledge');
    await page.keyboard.press('Control+6');
    await expect.poll(() => pathOf(session!)).toBe('/credit-balance');
    await page.keyboard.press('Control+5');
    await expect.poll(() => pathOf(session!)).toBe('/dashboard');
  });

  it('exports the open conversation under its title, as indented JSON, through the save dialog', async () => {
    session = await openPage({ path: '/dashboard', settings: SIGNED_IN });
    await untilReady(session);
    const page = session.page;
    let saveOptions: unknown = null;
    session.host.handle('plugin:dialog|save', ({ options }) => {
      saveOptions = options;
      return '/tmp/out.json';
    });
    const written: { path: string; contents: string }[] = [];
    session.host.handle('write_text_file', (args) => {
      written.push(args);
      return null;
    });
    await page.keyboard.press('Control+n');
    await expect.poll(() => pathOf(session!)).toBe('/chat');
    await page.getByRole('menuitem', { name: 'File' }).click();
    await page.getByRole('menuitem', { name: 'Export Conversation...' }).click();
    await expect.poll(() => written.length).toBe(1);
    expect(saveOptions).toEqual({
      defaultPath: 'New-conversation.json',
      filters: [{ name: 'JSON', extensions: ['json'] }],
    });
    const doc = JSON.parse(written[0].contents);
    expect(Object.keys(doc)).toEqual(['conversation', 'messages', 'exportedAt']);
    expect(doc.conversation.title).toBe('New conversation');
    expect(written[0].contents).toContain('\n  "messages": []');

    // A failing write is reported with the host's own text.
    session.host.handle('write_text_file', () => {
      throw 'disk full';
    });
    // The alert is answered as it opens: a click still in flight when it
    // appears would otherwise wait on it for ever.
    let alerted = '';
    page.once('dialog', (box) => {
      alerted = box.message();
      void box.dismiss();
    });
    await page.getByRole('menuitem', { name: 'File' }).click();
    await page.getByRole('menuitem', { name: 'Export Conversation...' }).click();
    await expect.poll(() => alerted).toBe('Error: disk full');
    expect(session.logs.some((l) => l.startsWith('warning [MenuBar] export failed:'))).toBe(true);
  });

  it('opens and switches menus, and closes on Escape and on a press outside', async () => {
    session = await openPage({ path: '/dashboard', settings: SIGNED_IN });
    await untilReady(session);
    const page = session.page;
    await page.getByRole('menuitem', { name: 'Edit' }).click();
    await page.getByRole('menu', { name: 'Edit' }).waitFor();
    await page.getByRole('menuitem', { name: 'View' }).hover();
    await page.getByRole('menu', { name: 'View' }).waitFor();
    expect(await page.getByRole('menu', { name: 'Edit' }).count()).toBe(0);
    await page.keyboard.press('Escape');
    expect(await page.getByRole('menu').count()).toBe(0);
    await page.getByRole('menuitem', { name: 'Help' }).click();
    await page.mouse.click(600, 500);
    expect(await page.getByRole('menu').count()).toBe(0);
    expect(await page.getByRole('menuitem', { name: 'My API Keys' }).count()).toBe(0);
  });
});

describe('outbox badge', () => {
  const insert = (s: PageSession, id: string, attempts: number) =>
    s.sql
      .connection()
      .prepare(
        "INSERT INTO outbox (id, endpoint, method, body, headers, created_at, attempts, next_retry_at, kind) VALUES (?, '/api/me/theme', 'PUT', NULL, '{}', ?, ?, '2999-01-01T00:00:00.000Z', 'theme')",
      )
      .run(id, new Date().toISOString(), attempts);

  it('shows the pending count, then the failed count, and a double click re-arms and drains once', async () => {
    session = await openPage({ path: '/dashboard', settings: SIGNED_IN });
    await untilReady(session);
    const page = session.page;
    for (const id of ['a', 'b', 'c']) insert(session, id, 0);
    const badge = page.getByTestId('outbox-badge');
    await expect.poll(() => badge.textContent(), { timeout: 8000 }).toBe('3 sync pending');
    expect(await badge.getAttribute('data-tone')).toBe('warning');
    insert(session, 'd', 6);
    await expect.poll(() => badge.textContent(), { timeout: 8000 }).toBe('1 sync failed');
    expect(await badge.getAttribute('data-tone')).toBe('danger');

    // The given-up row gets its attempts back and counts as pending again (without a sign-in token the
    // drain sends nothing).
    await badge.dblclick();
    await expect.poll(() => badge.textContent(), { timeout: 8000 }).toBe('4 sync pending');
    expect(session.sql.connection().prepare("SELECT attempts FROM outbox WHERE id = 'd'").get()).toEqual({
      attempts: 0,
    });
    const rearms = callsOf(session, 'plugin:sql|execute').filter((c) =>
      String(c.args.query).startsWith('UPDATE outbox SET attempts = 0'),
    );
    expect(rearms).toHaveLength(1);
  });
});

describe('offline banner', () => {
  it.each([
    ['404 from the host', () => httpResponse(404), 'System online'],
    ['500 from the host', () => httpResponse(500), 'System offline'],
  ])('%s', async (_name, health, footer) => {
    session = await openPage({
      path: '/dashboard',
      settings: SIGNED_IN,
      setup: (s) => void routeHttp(s, { '/api/health': health }),
    });
    await untilReady(session);
    await expect.poll(() => session!.page.getByTestId('footer-status').textContent()).toBe(footer);
  });

  it('shows "Back online" after an outage, and ignores a probe answer older than the offline event', async () => {
    let hold: ((r: ApiResponse) => void) | null = null;
    let answer: () => ApiResponse | Promise<ApiResponse> = () => httpResponse(200);
    session = await openPage({
      path: '/dashboard',
      settings: SIGNED_IN,
      setup: (s) => void routeHttp(s, { '/api/health': () => answer() }),
    });
    await untilReady(session);
    const page = session.page;
    const footer = page.getByTestId('footer-status');
    await expect.poll(() => footer.textContent()).toBe('System online');

    answer = () => new Promise((resolve) => (hold = resolve));
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await expect.poll(() => hold !== null).toBe(true);
    await page.evaluate(() => window.dispatchEvent(new Event('offline')));
    await page.getByText('You are offline').waitFor();
    hold!(httpResponse(200));
    await delay(300);
    expect(await footer.textContent()).toBe('System offline');

    answer = () => httpResponse(200);
    await page.evaluate(() => window.dispatchEvent(new Event('online')));
    await page.getByText('Back online').waitFor();
    expect(await footer.textContent()).toBe('System online');
  });
});

describe('update banner', () => {
  const latest = (record: object) => () => httpResponse(200, record);

  it('downloads a newer release with a digest once, then offers the restart into the installer', async () => {
    const downloads: unknown[] = [];
    session = await openPage({
      path: '/chat',
      settings: SIGNED_IN,
      setup: (s) => {
        routeHttp(s, {
          '/api/kvx/latest-version': latest({
            version: '1.54.0',
            downloadUrl: 'https://x/c',
            sha256: 'ab',
            releaseNotes: '# 1.54\n\n- Faster start',
          }),
        });
        s.host.handle('download_update', (args) => {
          downloads.push(args);
          return null;
        });
        s.host.handle('apply_pending_update_now', () => null);
      },
    });
    await untilReady(session);
    const page = session.page;
    await page.getByText('Update 1.54.0 ready — installs automatically on restart').waitFor();
    await page.evaluate(() => window.dispatchEvent(new Event('focus')));
    await delay(300);
    expect(downloads).toEqual([{ url: 'https://x/c', expectedSha256: 'ab', version: '1.54.0' }]);
    await page.getByRole('button', { name: 'Restart now' }).click();
    await expect
      .poll(() => callsOf(session!, 'plugin:process|exit'))
      .toEqual([{ cmd: 'plugin:process|exit', args: { code: 0 } }]);
    expect(callsOf(session, 'apply_pending_update_now')).toHaveLength(1);
  });

  it('shows the headline of the notes, and downloads nothing the host would not install', async () => {
    session = await openPage({
      path: '/chat',
      settings: SIGNED_IN,
      setup: (s) =>
        void routeHttp(s, {
          '/api/kvx/latest-version': latest({
            version: '1.53.128-beta',
            downloadUrl: 'https://x/c',
            sha256: 'ab',
            releaseNotes: '# Beta\n\n* Try the new chat',
          }),
        }),
    });
    await untilReady(session);
    const page = session.page;
    await page.getByText('New version 1.53.128-beta available').waitFor();
    await page.getByText('— Try the new chat').waitFor();
    expect(callsOf(session, 'download_update')).toHaveLength(0);
    await page.getByRole('button', { name: 'Skip' }).click();
    expect(await page.getByTestId('update-banner').count()).toBe(0);
  });

  it('offers the browser download after a failed download', async () => {
    session = await openPage({
      path: '/chat',
      settings: SIGNED_IN,
      setup: (s) => {
        routeHttp(s, {
          '/api/kvx/latest-version': latest({ version: '2.0', downloadUrl: 'https://x/c', sha256: 'ab' }),
        });
        s.host.handle('download_update', () => {
          throw 'SHA-256 mismatch — refusing update';
        });
      },
    });
    await untilReady(session);
    await session.page.getByRole('button', { name: 'Download' }).waitFor();
    expect(session.logs.some((l) => l.startsWith('warning [updater] background download failed:'))).toBe(true);
    await session.page.getByRole('button', { name: 'Dismiss' }).click();
    expect(await session.page.getByTestId('update-banner').count()).toBe(0);
  });
});

describe('page help', () => {
  it('F1 opens the entry of the current path, follows navigation, and Escape closes it', async () => {
    session = await openPage({ path: '/settings/providers/openai', settings: SIGNED_IN });
    await untilReady(session);
    const page = session.page;
    await page.keyboard.press('F1');
    const drawer = page.getByRole('dialog', { name: 'Help for current page' });
    await drawer.getByRole('heading', { name: 'Provider detail page' }).waitFor();
    await drawer.getByText('/settings/providers/:slug').waitFor();
    await drawer.getByRole('button', { name: 'Providers' }).click();
    expect(await drawer.count()).toBe(0);
    await expect.poll(() => pathOf(session!)).toBe('/settings/providers');
    await page.keyboard.press('F1');
    await drawer.getByRole('heading', { name: 'Providers' }).waitFor();
    await page.keyboard.press('Escape');
    expect(await drawer.count()).toBe(0);
    await page.getByRole('button', { name: 'Help for this page (F1)' }).click();
    await drawer.waitFor();
    await page.keyboard.press('F1');
    expect(await drawer.count()).toBe(0);
  });
});

describe('help centre', () => {
  it('searches after a pause and drops the answer of a superseded search', async () => {
    const slowQuery = '%QuickChat not%';
    session = await openPage({
      path: '/help',
      settings: SIGNED_IN,
      setup: (s) => {
        s.host.handle('plugin:sql|select', async ({ query, values }) => {
          if (values[1] === slowQuery) await delay(1500);
          const params = Object.fromEntries(values.map((v, i) => [String(i + 1), v]));
          const stmt = s.sql.connection().prepare(query);
          return (query.includes('$') ? stmt.all(params) : stmt.all()) as never;
        });
      },
    });
    await untilReady(session);
    const page = session.page;
    const articles = page.locator('[data-category] > div');
    await expect.poll(() => articles.count()).toBe(24);
    await page.getByRole('button', { name: 'Troubleshooting' }).click();
    await expect.poll(() => articles.count()).toBe(4);

    const search = page.getByPlaceholder('Search articles and FAQ...');
    await search.fill('QuickChat not');
    await delay(600);
    await search.fill('%');
    await delay(2000);
    // The category stays chosen while searching; "%" matches every article.
    expect(await articles.count()).toBe(4);
    await page.getByRole('heading', { name: 'Frequently Asked Questions' }).waitFor();

    await search.fill('zzzz-no-such-text');
    await page.getByText('No results found').waitFor();
    await search.fill('   ');
    await page.getByRole('button', { name: 'All', exact: true }).click();
    await expect.poll(() => articles.count()).toBe(24);
  });
});

describe('demo messages', () => {
  it('numbers the cards of a filter from #01, and a refused clipboard still hands the prompt to the chat', async () => {
    session = await openPage({ path: '/help/demo', settings: SIGNED_IN });
    await untilReady(session);
    const page = session.page;
    await page.getByRole('button', { name: 'Long documents (best compression)' }).click();
    const cards = page.getByTestId('demo-card');
    await expect.poll(() => cards.count()).toBe(4);
    expect(await cards.first().getAttribute('data-id')).toBe('m09');
    expect(await cards.first().textContent()).toContain('#01');
    await cards.first().getByRole('button', { name: 'Show full text' }).click();
    await cards.first().getByRole('button', { name: 'Show less' }).waitFor();

    await page.getByRole('button', { name: 'All', exact: true }).click();
    await expect.poll(() => page.getByTestId('demo-foot').nth(2).textContent()).toMatch(/^~19 \S+ · 76 chars$/);
    await page.evaluate(() => {
      Object.defineProperty(navigator, 'clipboard', {
        value: { writeText: () => Promise.reject(new Error('denied')) },
      });
    });
    await cards.first().getByRole('button', { name: 'Copy' }).click();
    await expect.poll(() => pathOf(session!)).toBe('/chat');
    expect(session.logs.some((l) => l.startsWith('warning [demoMessages] clipboard write failed:'))).toBe(true);
  });
});
