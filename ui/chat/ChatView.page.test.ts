import { afterEach, beforeAll, expect, inject, it } from 'vitest';
import { openPage, untilReady, type PageSession } from '../testing/pageHarness';
import { buildChatScreenPage, CHAT_SCREEN_PAGE_PATH, seed } from './testing/chatScreenPage';

let session: PageSession | null = null;
beforeAll(() => buildChatScreenPage(inject('pageDist')), 120_000);
afterEach(async () => {
  await session?.close();
  session = null;
});

async function openScreen(): Promise<PageSession> {
  const s = await openPage({ path: CHAT_SCREEN_PAGE_PATH, viewport: { width: 1000, height: 700 } });
  await untilReady(s);
  await s.page.getByTestId('chat-view').waitFor();
  return s;
}

const list = (s: PageSession) => s.page.getByTestId('message-list');
// How far the end marker stands below the list's visible bottom edge (0 once scrolled to the end).
const endBelowView = (s: PageSession) =>
  list(s).evaluate((el) => {
    const end = el.querySelector('[data-testid="message-list-end"]')!;
    return Math.round(end.getBoundingClientRect().bottom - el.getBoundingClientRect().bottom);
  });

const nextFrames = (s: PageSession) =>
  s.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

// Waits until the list is done following a scroll: a long list shows the rows that came into view,
// measures them and keeps the row the user looks at in its place, which moves scrollTop meanwhile.
async function settled(s: PageSession) {
  let last = -1;
  for (let i = 0; i < 50; i += 1) {
    await nextFrames(s);
    const now = await list(s).evaluate((el) => el.scrollTop);
    if (now === last) return;
    last = now;
  }
  throw new Error('the message list kept scrolling');
}

// The row at the top of the list's view and how far it stands below the view's top edge.
const rowAtTop = (s: PageSession) =>
  list(s).evaluate((el) => {
    const top = el.getBoundingClientRect().top;
    const row = Array.from(el.querySelectorAll<HTMLElement>('[data-row-id]')).find(
      (r) => r.getBoundingClientRect().bottom > top,
    );
    return row ? `${row.dataset.rowId} at ${Math.round(row.getBoundingClientRect().top - top)}` : '';
  });

it.each([40, 600])(
  'with %i messages, scrolled up more than 120 px the list stays put while an answer grows; a new message scrolls to the end',
  async (count) => {
    session = await openScreen();
    const s = session;
    await seed(s, count);
    await expect.poll(() => endBelowView(s), { timeout: 5_000 }).toBeLessThanOrEqual(1);
    await list(s).evaluate((el) => (el.scrollTop = el.scrollHeight - el.clientHeight - 400));
    await settled(s);
    const top = await list(s).evaluate((el) => el.scrollTop);
    const seen = await rowAtTop(s);
    for (let i = 0; i < 10; i += 1) {
      await s.page.evaluate((n) => {
        const w = window as unknown as {
          __chatTest: { useChatStore: { getState(): { updateMessageContent(id: string, piece: string): void } } };
        };
        w.__chatTest.useChatStore.getState().updateMessageContent(`m${n - 1}`, ' more text\n');
      }, count);
      await nextFrames(s);
    }
    expect(await rowAtTop(s)).toBe(seen);
    expect(await list(s).evaluate((el) => el.scrollTop)).toBe(top);

    await s.page.evaluate(() => {
      const w = window as unknown as { __chatTest: { useChatStore: { getState(): { addMessage(m: object): void } } } };
      w.__chatTest.useChatStore.getState().addMessage({
        id: 'new',
        convId: 'c',
        role: 'user',
        content: 'a new question',
        ts: new Date().toISOString(),
        tokensSaved: 0,
        recallCount: 0,
      });
    });
    await expect.poll(() => endBelowView(s), { timeout: 5_000 }).toBeLessThanOrEqual(1);
  },
);

it('a drop of two files on the composer attaches each once and leaves no overlay', async () => {
  session = await openScreen();
  const s = session;
  const box = s.page.getByTestId('input-bar');
  await box.evaluate((el) => {
    const transfer = new DataTransfer();
    transfer.items.add(new File(['alpha'], 'a.txt', { type: 'text/plain' }));
    transfer.items.add(new File(['beta'], 'b.md', { type: '' }));
    const column = el.closest('[data-testid="chat-view"] > div:last-child') as HTMLElement;
    column.dispatchEvent(new DragEvent('dragenter', { bubbles: true, cancelable: true, dataTransfer: transfer }));
    el.dispatchEvent(new DragEvent('dragover', { bubbles: true, cancelable: true, dataTransfer: transfer }));
    el.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: transfer }));
  });
  await s.page.getByText('b.md').waitFor();
  await s.page.waitForTimeout(300);
  expect(await s.page.getByText('a.txt').count()).toBe(1);
  expect(await s.page.getByText('b.md').count()).toBe(1);
  expect(await s.page.getByText('Drop files here').count()).toBe(0);
});

it('a long conversation shows its first message when scrolled to the top and keeps a toggle opened before', async () => {
  session = await openScreen();
  const s = session;
  await seed(s, 600);
  await expect.poll(() => endBelowView(s), { timeout: 5_000 }).toBeLessThanOrEqual(1);
  const details = s.page.locator('[data-row-id="m599"]').getByRole('button', { name: /Details/ });
  await details.click();
  await expect.poll(() => details.getAttribute('aria-expanded')).toBe('true');

  // Scrolled in steps, as a reader would, so each stretch is built and measured on the way.
  for (let i = 0; i < 400; i += 1) {
    const top = await list(s).evaluate((el) => {
      el.scrollTop = Math.max(0, el.scrollTop - 600);
      return el.scrollTop;
    });
    await s.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    if (top === 0) break;
  }
  await expect.poll(() => list(s).evaluate((el) => el.scrollTop)).toBe(0);
  const firstRow = await s.page.locator('[data-row-id="m0"]').boundingBox();
  const listBox = await list(s).boundingBox();
  expect(firstRow!.y).toBeGreaterThanOrEqual(listBox!.y);
  expect(firstRow!.y).toBeLessThan(listBox!.y + 20);
  expect(await s.page.locator('[data-row-id="m599"]').count()).toBe(0);

  await list(s).evaluate((el) => (el.scrollTop = el.scrollHeight));
  await expect.poll(() => endBelowView(s), { timeout: 5_000 }).toBeLessThanOrEqual(1);
  await expect
    .poll(() =>
      s.page
        .locator('[data-row-id="m599"]')
        .getByRole('button', { name: /Details/ })
        .getAttribute('aria-expanded'),
    )
    .toBe('true');
});
