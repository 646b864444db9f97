import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, expect, inject, it } from 'vitest';
import { openPage, untilReady, type PageSession } from '../testing/pageHarness';

let session: PageSession | null = null;
afterEach(async () => {
  await session?.close();
  session = null;
});

// The chunk of the build that holds the charting library (the one with its text-measuring span).
function chartChunk(): string {
  const assets = join(inject('pageDist'), 'assets');
  const found = readdirSync(assets).filter(
    (name) => name.endsWith('.js') && readFileSync(join(assets, name), 'utf8').includes('recharts_measurement_span'),
  );
  expect(found).toHaveLength(1);
  return found[0];
}

it('fetches the charting code while the chat sits idle after start, after the first frame', async () => {
  const chunk = chartChunk();
  session = await openPage({
    path: '/chat',
    settings: { isConnectedToTamrik: true, welcomeCompleted: true },
    setup: async ({ page }) => {
      await page.addInitScript(() => {
        // When the first frame after the start-up was marked, on the page's clock.
        new MutationObserver((_, observer) => {
          if (!document.documentElement?.hasAttribute('data-corvina-ready')) return;
          (window as { readyAt?: number }).readyAt = performance.now();
          observer.disconnect();
        }).observe(document, { subtree: true, attributeFilter: ['data-corvina-ready'] });
      });
    },
  });
  await untilReady(session);
  const fetchedAt = () =>
    session!.page.evaluate(
      (name) => performance.getEntriesByType('resource').find((entry) => entry.name.endsWith(`/${name}`))?.startTime,
      chunk,
    );
  await expect.poll(fetchedAt, { timeout: 20_000 }).toBeDefined();
  const readyAt = await session.page.evaluate(() => (window as { readyAt?: number }).readyAt);
  expect(readyAt).toBeDefined();
  expect(await fetchedAt()).toBeGreaterThan(readyAt!);
  expect(session.logs.filter((line) => line.startsWith('pageerror') || line.includes('[charts]'))).toEqual([]);
});
