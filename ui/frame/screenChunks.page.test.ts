import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, inject, it } from 'vitest';
import { openPage, untilReady, type PageSession } from '../testing/pageHarness';

let session: PageSession | null = null;
afterEach(async () => {
  await session?.close();
  session = null;
});

// The one chunk of the build whose code holds `marker`.
function chunkWith(marker: string): string {
  const assets = join(inject('pageDist'), 'assets');
  const found = readdirSync(assets).filter(
    (name) => name.endsWith('.js') && readFileSync(join(assets, name), 'utf8').includes(marker),
  );
  expect(found, marker).toHaveLength(1);
  return found[0];
}

// The script index.html loads first.
function entryScript(): string {
  const html = readFileSync(join(inject('pageDist'), 'index.html'), 'utf8');
  return /<script[^>]* src="\/assets\/([^"]+\.js)"/.exec(html)![1];
}

const fetched = (s: PageSession) =>
  s.page.evaluate(() => performance.getEntriesByType('resource').map((entry) => entry.name.replace(/^.*\//, '')));

// Screens of other subsystems, each with a dictionary key only its own chunk holds; the path that shows
// it, or null for one a signed-in user does not reach from the chat.
const SCREENS: [string, string, string | null][] = [
  ['models', 'myApiKeys.statusInactive', '/my-api-keys'],
  ['billing', 'creditBalancePage.localCache', '/credit-balance'],
  ['account', 'getStarted.subtitle', null],
];

it("a start on the chat fetches none of the other subsystems' screens, and each screen fetches its own", async () => {
  const chunks = SCREENS.map(([name, marker, path]) => [name, chunkWith(marker), path] as const);
  const charts = chunkWith('recharts_measurement_span');
  session = await openPage({ path: '/chat', settings: { isConnectedToTamrik: true, welcomeCompleted: true } });
  await untilReady(session);
  // Once the chat has sat idle long enough to fetch the charting code, whatever it fetches at start is in.
  await expect.poll(async () => (await fetched(session!)).includes(charts), { timeout: 20_000 }).toBe(true);
  const atStart = await fetched(session);
  expect(chunks.filter(([, chunk]) => atStart.includes(chunk)).map(([name]) => name)).toEqual([]);

  for (const [name, chunk, path] of chunks) {
    if (!path) continue;
    await session.page.evaluate((to) => {
      window.history.pushState({}, '', to);
      window.dispatchEvent(new PopStateEvent('popstate'));
    }, path);
    await expect.poll(async () => (await fetched(session!)).includes(chunk), { message: name }).toBe(true);
  }
});

it("the quick chat's window fetches its own view's chunk and not the chat screen's", async () => {
  const chatScreen = chunkWith('chat.dropFilesHere');
  const quickChat = chunkWith('quickchat.openMain');
  session = await openPage({
    path: '/quickchat',
    windowLabel: 'quickchat',
    settings: { isConnectedToTamrik: true, welcomeCompleted: true },
  });
  await untilReady(session);
  await session.page.getByRole('textbox').waitFor();
  // Whatever the window fetches once its field is up has been asked for by the time the network rests.
  await session.page.waitForLoadState('networkidle');
  const atStart = await fetched(session);
  expect(atStart).toContain(quickChat);
  expect(atStart).not.toContain(chatScreen);
});

// Code that runs only after the window is ready, or only on one screen, each with a text only it holds.
const AFTER_READY: [string, string][] = [
  ["the lab's seeder of test definitions", "runner = 'node-script' AND enabled IS NOT 0"],
  ["the account's sync diagnostics", 'fra-kvx-008-synk-feil-diagnose'],
];

it.each(AFTER_READY)('%s is not in the first script', (_name, marker) => {
  expect(chunkWith(marker)).not.toBe(entryScript());
});
