// Page tests: the built web UI in Debian's Chromium (headless, through playwright-core), talking to
// the fake host, which runs here in Node with its SQL service on a real SQLite file.
//
//   import { openPage } from '../testing/pageHarness';
//   const s = await openPage({ path: '/help', settings: { isConnectedToTamrik: true, welcomeCompleted: true } });
//   s.host.handle('get_install_locale', () => 'nb');   // handlers may also be set in `setup`
//   await s.page.getByRole('heading', { name: 'User Manual' }).waitFor();
//   await s.close();
//
// - `openPage(options)` serves the UI built by the page-test set-up (vitest.page.config.ts builds it
//   once per run), opens one window on `path` and gives a `PageSession`:
//   `page` (Playwright's page), `host` (FakeHost: `handle`, `calls`, `emitFromHost`, `scriptHttp`),
//   `sql` (FakeSql: `connection()` for direct rows, `failWhen`), `credentials` (the credential map),
//   `dir` (the session's folder), `logs` (console lines "<type> <text>", oldest first) and `close()`.
// - Options: `settings` (fields written as the saved settings store before the page loads; the
//   language is not saved, set it in the page), `localStorage` (raw entries), `credentials` (the
//   credential store's initial entries), `windowLabel` ('main'), `clock` (install Playwright's fake
//   clock before the page loads; `page.clock` then runs time), `setup` (runs before the page loads,
//   to register handlers), `viewport`.
// - Defaults so a page starts with no network: `http_request` answers 404, the application version
//   is "1.53.127", the installation locale is null, window, shell, dialog and exit commands answer
//   null, and the open windows are the session's own. Any handler can be replaced with `host.handle`.
// - Host calls cross the same DOM events as in the program (the page's own transport is unchanged);
//   events raised with `host.emitFromHost` and events a page emits reach the page.
// - One session at a time per test file: the fake host is a module-wide singleton.
// - `closeBrowser()` ends the shared browser; the harness registers it to run after each file.
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import { tmpdir } from 'node:os';
import { extname, join, normalize } from 'node:path';
import { chromium, type Browser, type Page } from 'playwright-core';
import { afterAll, inject } from 'vitest';
import type { SettingsFields } from '../foundation/settingsStore';
import { emit, invoke } from '../host';
import { installFakeHost, type FakeCredentialStore, type FakeHost } from '../host/fakeHost';
import { installFakeSql, type FakeSql } from '../host/fakeSql';

declare module 'vitest' {
  export interface ProvidedContext {
    pageDist: string;
  }
}

export interface PageOptions {
  path?: string;
  windowLabel?: string;
  settings?: Partial<SettingsFields>;
  localStorage?: Record<string, string>;
  credentials?: Record<string, string>;
  clock?: boolean;
  setup?: (session: PageSession) => void | Promise<void>;
  viewport?: { width: number; height: number };
}

export interface PageSession {
  page: Page;
  host: FakeHost;
  sql: FakeSql;
  credentials: FakeCredentialStore;
  dir: string;
  logs: string[];
  close(): Promise<void>;
}

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.woff2': 'font/woff2',
  '.woff': 'font/woff',
  '.ttf': 'font/ttf',
  '.svg': 'image/svg+xml',
  '.json': 'application/json',
  '.mjs': 'text/javascript',
};

let browser: Browser | null = null;
let server: { origin: string; server: Server } | null = null;
let cleanupRegistered = false;

export async function closeBrowser(): Promise<void> {
  await browser?.close();
  browser = null;
  await new Promise<void>((resolve) => (server ? server.server.close(() => resolve()) : resolve()));
  server = null;
}

// Answers a path with its file, or with index.html (every route of the single-page app), as the
// program's own scheme does.
async function serve(dist: string): Promise<string> {
  if (server) return server.origin;
  const http = createServer((req, res) => {
    const path = normalize(decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname));
    let file = join(dist, path);
    if (!file.startsWith(dist) || !isFile(file)) file = join(dist, 'index.html');
    res.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  await new Promise<void>((resolve) => http.listen(0, '127.0.0.1', resolve));
  const address = http.address();
  const origin = `http://127.0.0.1:${typeof address === 'object' && address ? address.port : 0}`;
  server = { origin, server: http };
  return origin;
}

function isFile(path: string): boolean {
  try {
    return statSync(path).isFile();
  } catch {
    return false;
  }
}

// Runs in the page before its scripts: the stand-in for the host's relay script.
function relay(label: string) {
  const w = window as unknown as { __corvinaRelay(text: string): Promise<string | null> };
  document.addEventListener('corvina:ipc', (e) => {
    void w.__corvinaRelay((e as CustomEvent<string>).detail).then((reply) => {
      if (reply) document.dispatchEvent(new CustomEvent('corvina:ipc-message', { detail: reply }));
    });
  });
  document.addEventListener('corvina:label-request', () => {
    document.dispatchEvent(new CustomEvent('corvina:label', { detail: label }));
  });
}

function installDefaults(host: FakeHost, label: string): void {
  host.scriptHttp(() => ({ status: 404, body: '', headers: {} }));
  host.handle('plugin:app|version', () => '1.53.127');
  host.handle('get_install_locale', () => null);
  host.handle('plugin:window|get_all_windows', () => [label]);
  for (const op of [
    'minimize',
    'unminimize',
    'toggle_maximize',
    'start_dragging',
    'close',
    'hide',
    'show',
    'set_focus',
  ] as const) {
    host.handle(`plugin:window|${op}`, () => null);
  }
  host.handle('plugin:shell|open', () => null);
  host.handle('open_external_url', () => null);
  host.handle('plugin:dialog|save', () => null);
  host.handle('plugin:dialog|open', () => null);
  host.handle('plugin:process|exit', () => null);
}

export async function openPage(options: PageOptions = {}): Promise<PageSession> {
  const label = options.windowLabel ?? 'main';
  const origin = await serve(inject('pageDist'));
  if (!browser) browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox'] });
  if (!cleanupRegistered) {
    cleanupRegistered = true;
    afterAll(closeBrowser);
  }
  const dir = mkdtempSync(join(tmpdir(), 'kvx-page-'));
  const host = installFakeHost(label);
  const sql = installFakeSql(host, dir);
  const credentials = host.useCredentialStore(options.credentials ?? {});
  installDefaults(host, label);

  const context = await browser.newContext({ viewport: options.viewport ?? { width: 1280, height: 800 } });
  const page = await context.newPage();
  const logs: string[] = [];
  page.on('console', (message) => logs.push(`${message.type()} ${message.text()}`));
  page.on('pageerror', (error) => logs.push(`pageerror ${error.message}`));

  const storage: Record<string, string> = { ...options.localStorage };
  if (options.settings) storage['kvx-settings'] = JSON.stringify({ state: options.settings, version: 5 });
  await page.addInitScript((entries) => {
    // Only on the first load of the session's page: a reload keeps what the page saved.
    if (sessionStorage.getItem('__harness')) return;
    sessionStorage.setItem('__harness', '1');
    for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
  }, storage);
  await page.addInitScript(relay, label);

  await page.exposeBinding('__corvinaRelay', async (_source, text: string) => {
    const message = JSON.parse(text) as {
      kind: string;
      id?: number;
      cmd?: string;
      args?: Record<string, unknown>;
      event?: string;
      payload?: unknown;
    };
    if (message.kind === 'emit') {
      await emit(message.event as never, message.payload as never);
      return null;
    }
    try {
      const ok = await (invoke as (cmd: string, args: unknown) => Promise<unknown>)(message.cmd!, message.args ?? {});
      return JSON.stringify([{ id: message.id, ok: ok ?? null }]);
    } catch (error) {
      return JSON.stringify([{ id: message.id, err: String(error) }]);
    }
  });
  host.tapEvents((event, payload) => {
    void page
      .evaluate(
        (detail) => document.dispatchEvent(new CustomEvent('corvina:ipc-message', { detail })),
        JSON.stringify([{ event, payload }]),
      )
      .catch(() => {});
  });

  const session: PageSession = {
    page,
    host,
    sql,
    credentials,
    dir,
    logs,
    async close() {
      await context.close();
      sql.closeAll();
      rmSync(dir, { recursive: true, force: true });
    },
  };
  if (options.clock) await page.clock.install();
  await options.setup?.(session);
  await page.goto(origin + (options.path ?? '/'));
  return session;
}

// Waits until the page has drawn its first frame after the start-up sequence.
export async function untilReady(session: PageSession): Promise<void> {
  await session.page.waitForSelector('html[data-corvina-ready]', { state: 'attached' });
}
