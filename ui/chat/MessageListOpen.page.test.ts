import { afterEach, beforeAll, expect, inject, it } from 'vitest';
import { openPage, untilReady, type PageSession } from '../testing/pageHarness';
import { buildChatScreenPage, CHAT_SCREEN_PAGE_PATH, seed } from './testing/chatScreenPage';

let session: PageSession | null = null;
beforeAll(() => buildChatScreenPage(inject('pageDist')), 120_000);
afterEach(async () => {
  await session?.close();
  session = null;
});

type ChatWindow = {
  __chatTest: { useChatStore: { getState(): { setMessages(m: object[]): void } } };
  __open: { tops: number[]; rowReads: number; after: boolean };
};

const nextFrames = (s: PageSession) =>
  s.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

// Opening a long conversation puts the list at its end in the same frame as its rows: it does not
// glide there afterwards, and the list's own scroll event reads no row again.
it.each([
  ['an empty conversation', 0],
  ['another long conversation', 2_000],
])('opening 2,000 messages from %s shows the end at once, without moving or reading rows again', async (_n, before) => {
  session = await openPage({ path: CHAT_SCREEN_PAGE_PATH, viewport: { width: 1000, height: 700 } });
  const s = session;
  await untilReady(s);
  await s.page.getByTestId('chat-view').waitFor();
  if (before > 0) await seed(s, before);
  for (let i = 0; i < 5; i += 1) await nextFrames(s);

  await s.page.evaluate(() => {
    const w = window as unknown as ChatWindow;
    const record = { tops: [] as number[], rowReads: 0, after: false };
    w.__open = record;
    const list = document.querySelector('[data-testid=message-list]')!;
    list.addEventListener('scroll', () => record.tops.push(Math.round(list.scrollTop)));
    const read = Element.prototype.getBoundingClientRect;
    Element.prototype.getBoundingClientRect = function (this: Element) {
      if (record.after && this.hasAttribute('data-row-id')) record.rowReads += 1;
      return read.call(this);
    };
    const messages = Array.from({ length: 2_000 }, (_, i) => ({
      id: `open${i}`,
      convId: 'c',
      role: i % 2 ? 'assistant' : 'user',
      content: `Opened ${i}\n${'line\n'.repeat(i % 5)}`,
      ts: new Date(2026, 1, 1, 0, i).toISOString(),
      tokensSaved: 0,
      recallCount: 0,
    }));
    w.__chatTest.useChatStore.getState().setMessages(messages);
    // The open is drawn by now; what follows is the list's reaction to having been drawn.
    setTimeout(() => (record.after = true), 0);
  });
  for (let i = 0; i < 30; i += 1) await nextFrames(s);

  const { tops, rowReads, end, last } = await s.page.evaluate(() => {
    (window as unknown as ChatWindow).__open.after = false;
    const list = document.querySelector('[data-testid=message-list]')!;
    const box = list.getBoundingClientRect();
    const marker = list.querySelector('[data-testid=message-list-end]')!.getBoundingClientRect();
    const lastRow = list.querySelector('[data-row-id="open1999"]')?.getBoundingClientRect();
    const { tops, rowReads } = (window as unknown as ChatWindow).__open;
    return {
      tops,
      rowReads,
      end: Math.round(marker.bottom - box.bottom),
      last: lastRow ? Math.round(box.bottom - lastRow.bottom) : null,
    };
  });
  // Its end marker at the bottom edge, the last message above it, reached in one step.
  expect(Math.abs(end)).toBeLessThanOrEqual(1);
  expect(last).toBeGreaterThanOrEqual(0);
  expect(last).toBeLessThan(40);
  expect(new Set(tops).size).toBe(1);
  expect(rowReads).toBe(0);
});
