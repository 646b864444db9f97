import { afterEach, beforeAll, expect, inject, it } from 'vitest';
import { openPage, untilReady, type PageSession } from '../testing/pageHarness';
import { buildChatScreenPage, CHAT_SCREEN_PAGE_PATH, seed } from './testing/chatScreenPage';

let session: PageSession | null = null;
beforeAll(() => buildChatScreenPage(inject('pageDist')), 120_000);
afterEach(async () => {
  await session?.close();
  session = null;
});

interface Store {
  getState(): {
    addMessage(m: object): void;
    addMemoryPoint(p: object): void;
  };
}
type ChatWindow = { __chatTest: { useChatStore: Store } };

const message = (id: string, role: string, content: string) => ({
  id,
  convId: 'c',
  role,
  content,
  ts: new Date().toISOString(),
  tokensSaved: 0,
  recallCount: 0,
});

const nextFrames = (s: PageSession) =>
  s.page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

// Waits until the list has stopped scrolling (a smooth scroll included) and the chart has its place.
async function settled(s: PageSession) {
  let last = '';
  for (let i = 0; i < 100; i += 1) {
    await nextFrames(s);
    const now = await s.page
      .getByTestId('message-list')
      .evaluate((el) => `${el.scrollTop} ${el.clientHeight} ${el.scrollHeight}`);
    if (now === last) return;
    last = now;
  }
  throw new Error('the message list kept moving');
}

// How far each of the given rows reaches past the list's visible edges (0 when fully in view).
const outOfView = (s: PageSession, ids: string[]) =>
  s.page.getByTestId('message-list').evaluate((el, rows) => {
    const box = el.getBoundingClientRect();
    return rows.map((id) => {
      const row = el.querySelector(`[data-row-id="${id}"]`);
      if (!row) return `${id} missing`;
      const r = row.getBoundingClientRect();
      return Math.max(0, Math.round(box.top - r.top)) + Math.max(0, Math.round(r.bottom - box.bottom));
    });
  }, ids);

it.each([
  ['shown before the send', 2, 0, false],
  ['appearing after the send', 1, 1, false],
  ['appearing while the list scrolls to the new question', 1, 1, true],
  ['shown before the send and growing by an answer', 2, 1, false],
])(
  'with the memory chart %s, the new question and its answer placeholder end fully in view',
  async (_name, pointsBefore, pointsAfter, during) => {
    session = await openPage({ path: CHAT_SCREEN_PAGE_PATH, viewport: { width: 1000, height: 700 } });
    const s = session;
    await untilReady(s);
    await s.page.getByTestId('chat-view').waitFor();
    await seed(s, 20);
    await s.page.evaluate((points) => {
      const { useChatStore } = (window as unknown as ChatWindow).__chatTest;
      for (let p = 0; p < points; p += 1) useChatStore.getState().addMemoryPoint({ turn: p, memory: 1000 + p * 300 });
    }, pointsBefore);
    if (pointsBefore >= 2) await s.page.getByTestId('memory-chart').waitFor();
    await settled(s);

    // The composer's send: the question, then the empty answer.
    await s.page.evaluate(
      ([question, answer]) => {
        const { useChatStore } = (window as unknown as ChatWindow).__chatTest;
        useChatStore.getState().addMessage(question);
        useChatStore.getState().addMessage(answer);
      },
      [message('question', 'user', 'What is the mean?'), message('answer', 'assistant', '')],
    );
    if (!during) {
      await settled(s);
      expect(await outOfView(s, ['question', 'answer'])).toEqual([0, 0]);
    }

    // The answer's headers report memory use: the chart appears or takes another point.
    if (pointsAfter > 0) {
      await s.page.evaluate(() => {
        const { useChatStore } = (window as unknown as ChatWindow).__chatTest;
        useChatStore.getState().addMemoryPoint({ turn: 22, memory: 2500 });
      });
      await s.page.getByTestId('memory-chart').waitFor();
      await settled(s);
      expect(await outOfView(s, ['question', 'answer'])).toEqual([0, 0]);
    }
  },
);
