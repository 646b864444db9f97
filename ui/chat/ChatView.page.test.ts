import { afterEach, beforeAll, expect, inject, it } from 'vitest';
import { openPage, untilReady, type PageSession } from '../testing/pageHarness';
import { buildChatScreenPage, CHAT_SCREEN_PAGE_PATH } from './testing/chatScreenPage';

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

// Fills the open conversation with `count` long messages.
async function seed(s: PageSession, count: number) {
  await s.page.evaluate((n) => {
    const w = window as unknown as { __chatTest: { useChatStore: { getState(): { setMessages(m: object[]): void } } } };
    const messages = Array.from({ length: n }, (_, i) => ({
      id: `m${i}`,
      convId: 'c',
      role: i % 2 ? 'assistant' : 'user',
      content: `Message ${i}\n${'line\n'.repeat(4)}`,
      ts: new Date(2026, 0, 1, 0, i).toISOString(),
      tokensSaved: 0,
      recallCount: 0,
    }));
    w.__chatTest.useChatStore.getState().setMessages(messages);
  }, count);
}

const list = (s: PageSession) => s.page.getByTestId('message-list');
const distanceFromEnd = (s: PageSession) => list(s).evaluate((el) => el.scrollHeight - el.scrollTop - el.clientHeight);

it('scrolled up more than 120 px the list stays put while an answer grows; a new message scrolls to the end', async () => {
  session = await openScreen();
  const s = session;
  await seed(s, 40);
  await expect.poll(() => distanceFromEnd(s), { timeout: 5_000 }).toBeLessThan(2);
  await list(s).evaluate((el) => (el.scrollTop = el.scrollHeight - el.clientHeight - 400));
  const top = await list(s).evaluate((el) => el.scrollTop);
  for (let i = 0; i < 10; i += 1) {
    await s.page.evaluate(() => {
      const w = window as unknown as {
        __chatTest: { useChatStore: { getState(): { updateMessageContent(id: string, piece: string): void } } };
      };
      w.__chatTest.useChatStore.getState().updateMessageContent('m39', ' more text\n');
    });
    await s.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  }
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
  await expect.poll(() => distanceFromEnd(s), { timeout: 5_000 }).toBeLessThan(2);
});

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
