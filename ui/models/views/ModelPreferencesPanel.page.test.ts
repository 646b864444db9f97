import { afterEach, expect, it } from 'vitest';
import { openPage, untilReady, type PageSession } from '../../testing/pageHarness';

const COUNT = 300;

let session: PageSession | null = null;
afterEach(async () => {
  await session?.close();
  session = null;
});

// The models tab of the settings page, signed in, with a catalogue of 300 models of three providers.
async function openModelsTab(): Promise<PageSession> {
  const bootstrap = JSON.stringify({
    providers: ['one', 'two', 'three'].map((id) => ({
      id,
      display_name: `Provider ${id}`,
      api_base_url: `https://${id}.example.test`,
      api_key_regex: '^k-[A-Za-z0-9]{16,}$',
      api_key_prefix: 'k-',
    })),
    models: Array.from({ length: COUNT }, (_, i) => ({
      id: `model-${i}`,
      display_name: `Model ${i}`,
      provider_id: ['one', 'two', 'three'][i % 3],
      input_price_per_1k_usd: 0.001,
      output_price_per_1k_usd: 0.002,
      is_deprecated: false,
      categories: ['chat'],
      max_context_tokens: 128_000,
      max_output_tokens: 8192,
    })),
    defaults: { one: 'model-0' },
    categories: [],
  });
  session = await openPage({
    path: '/settings?tab=models',
    settings: { isConnectedToTamrik: true, welcomeCompleted: true, apiMode: 'corvina-credits' },
    viewport: { width: 1100, height: 800 },
    setup: (s) => {
      s.host.scriptHttp((req) =>
        req.url.includes('/api/catalog/v1/bootstrap')
          ? { status: 200, body: bootstrap, headers: {} }
          : { status: 404, body: '', headers: {} },
      );
    },
  });
  await untilReady(session);
  await session.page.locator('[data-model-id="model-0"]').waitFor();
  return session;
}

const rows = (s: PageSession) =>
  s.page
    .locator('[data-testid=model-preferences] li[data-model-id]')
    .evaluateAll((items) =>
      items.map((li) => [
        li.getAttribute('data-model-id'),
        li.getAttribute('aria-posinset'),
        li.getAttribute('aria-setsize'),
      ]),
    );

// The settings page's own scroller, the one that moves the list.
const scroller = (s: PageSession) =>
  s.page.locator('[data-testid=model-preferences]').evaluateHandle((panel) => {
    let at = panel.parentElement;
    while (at && !['auto', 'scroll'].includes(getComputedStyle(at).overflowY)) at = at.parentElement;
    return at!;
  });

it('draws only the models in view, each telling its place in the whole list', async () => {
  const s = await openModelsTab();
  const shown = await rows(s);
  expect(shown.length).toBeGreaterThan(5);
  expect(shown.length).toBeLessThan(60);
  expect(shown[0]).toEqual(['model-0', '1', String(COUNT)]);
  expect(shown[5]).toEqual(['model-5', '6', String(COUNT)]);
  const list = s.page.locator('[data-testid=model-preferences] ul');
  const rowHeight = (await s.page.locator('[data-model-id="model-1"]').boundingBox())!.height;
  expect(Math.abs((await list.boundingBox())!.height - COUNT * rowHeight)).toBeLessThan(COUNT);

  // The wheel down to the end: the last model is drawn, at the list's end, and can be starred.
  const page = await scroller(s);
  const box = (await s.page.locator('[data-testid=model-preferences]').boundingBox())!;
  await s.page.mouse.move(box.x + box.width / 2, 400);
  const last = s.page.locator(`[data-model-id="model-${COUNT - 1}"]`);
  for (let i = 0; i < 200 && (await last.count()) === 0; i++) await s.page.mouse.wheel(0, 800);
  expect((await rows(s)).at(-1)).toEqual([`model-${COUNT - 1}`, String(COUNT), String(COUNT)]);
  expect((await rows(s)).length).toBeLessThan(60);
  const [lastBox, listBox] = [(await last.boundingBox())!, (await list.boundingBox())!];
  expect(Math.abs(lastBox.y + lastBox.height - (listBox.y + listBox.height))).toBeLessThanOrEqual(1);
  await last.getByRole('button', { name: 'Add to favorites' }).click();
  await expect.poll(() => last.getByRole('button', { name: 'Remove from favorites' }).count()).toBe(1);

  // The search narrows the list to models wherever they stood; a short list is drawn whole.
  await page.evaluate((p) => (p.scrollTop = 0));
  await s.page.getByRole('textbox', { name: 'Search by name, provider, or id…' }).fill('model 29');
  await expect
    .poll(async () => (await rows(s)).map((r) => r[0]))
    .toEqual(['model-29', ...Array.from({ length: 10 }, (_, i) => `model-${290 + i}`)]);
  expect((await rows(s))[0]).toEqual(['model-29', null, null]);
});

it('a focused button keeps its row, and the focus, while scrolled out of view', async () => {
  const s = await openModelsTab();
  const star = s.page.locator('[data-model-id="model-3"]').getByRole('button', { name: 'Add to favorites' });
  await star.focus();
  const page = await scroller(s);
  await page.evaluate((p) => (p.scrollTop = p.scrollHeight));
  await expect.poll(async () => (await rows(s)).at(-1)?.[0]).toBe(`model-${COUNT - 1}`);
  expect((await rows(s)).map((r) => r[0])).toContain('model-3');
  expect(await star.evaluate((b) => b === document.activeElement)).toBe(true);
  await s.page.keyboard.press('Space');
  await expect
    .poll(() =>
      s.page.locator('[data-model-id="model-3"]').getByRole('button', { name: 'Remove from favorites' }).count(),
    )
    .toBe(1);
});
