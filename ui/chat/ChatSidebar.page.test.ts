import { afterEach, beforeAll, describe, expect, inject, it } from 'vitest';
import { openPage, untilReady, type PageSession } from '../testing/pageHarness';
import { buildChatScreenPage, CHAT_SCREEN_PAGE_PATH } from './testing/chatScreenPage';

let session: PageSession | null = null;
beforeAll(() => buildChatScreenPage(inject('pageDist')), 120_000);
afterEach(async () => {
  await session?.close();
  session = null;
});

it.each([
  ['en', 'Delete', 'Could not delete “Budget 2027”. It is still in your list.', 'Close'],
  ['nb', 'Slett', 'Kunne ikke slette «Budget 2027». Den ligger fortsatt i listen.', 'Lukk'],
])(
  'a delete the database refuses puts the row back and says so until dismissed (%s)',
  async (language, del, told, close) => {
    session = await openPage({ path: CHAT_SCREEN_PAGE_PATH, viewport: { width: 1000, height: 700 } });
    const s = session;
    await untilReady(s);
    await s.page.getByTestId('chat-view').waitFor();
    s.sql.connection().prepare("INSERT OR REPLACE INTO settings (key, value) VALUES ('USER_ID', 'u1')").run();
    await s.page.evaluate(async (lang) => {
      const w = window as unknown as {
        __chatTest: {
          useSettingsStore: { setState(v: object): void };
          useChatStore: { getState(): { addConversation(c: object): Promise<void> } };
        };
      };
      w.__chatTest.useSettingsStore.setState({ language: lang });
      const now = new Date().toISOString();
      await w.__chatTest.useChatStore
        .getState()
        .addConversation({ id: 'c1', title: 'Budget 2027', createdAt: now, updatedAt: now });
    }, language);
    const sidebar = s.page.getByTestId('chat-sidebar');
    const row = sidebar.getByRole('button', { name: 'Budget 2027' });
    await row.waitFor();

    s.sql.failWhen = (call) => (/^\s*DELETE FROM conversations/i.test(call.query) ? 'disk I/O error' : undefined);
    await row.click({ button: 'right' });
    await s.page.getByRole('menuitem', { name: del }).click();

    const alert = sidebar.getByRole('alert');
    await expect.poll(() => alert.textContent()).toBe(told);
    await expect.poll(() => row.count()).toBe(1);
    expect(s.sql.connection().prepare('SELECT id FROM conversations').all()).toEqual([{ id: 'c1' }]);

    await alert.getByRole('button', { name: close }).click();
    await expect.poll(() => alert.count()).toBe(0);
    expect(await row.count()).toBe(1);
  },
);

describe('a long conversation list', () => {
  const COUNT = 1000;
  const DAY = 24 * 3600 * 1000;

  // 1,000 conversations: three of today, two of yesterday, the rest older; the open one far down.
  async function openLongList(): Promise<PageSession> {
    session = await openPage({ path: CHAT_SCREEN_PAGE_PATH, viewport: { width: 1000, height: 700 } });
    const s = session;
    await untilReady(s);
    await s.page.getByTestId('chat-view').waitFor();
    await s.page.evaluate(
      ({ count, day }) => {
        const w = window as unknown as { __chatTest: { useChatStore: { setState(v: object): void } } };
        const now = Date.now();
        const conversations = Array.from({ length: count }, (_, i) => {
          const at = new Date(i < 3 ? now : i < 5 ? now - day : now - (i + 2) * day).toISOString();
          return { id: `c${i + 1}`, title: `Conversation ${i + 1}`, createdAt: at, updatedAt: at, autoTitled: false };
        });
        w.__chatTest.useChatStore.setState({ conversations, activeConversationId: 'c900' });
      },
      { count: COUNT, day: DAY },
    );
    await s.page.getByRole('button', { name: 'Conversation 1', exact: true }).waitFor();
    return s;
  }

  const nav = (s: PageSession) => s.page.getByTestId('chat-sidebar').locator('nav');
  const drawnRows = (s: PageSession) =>
    s.page
      .getByTestId('chat-sidebar')
      .locator('nav button')
      .evaluateAll((rows) => rows.map((r) => r.textContent));
  // Scrolls the list with the mouse wheel over it, as far as `until` asks.
  async function wheelUntil(s: PageSession, dy: number, until: () => Promise<boolean>) {
    const box = (await nav(s).boundingBox())!;
    await s.page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    for (let i = 0; i < 400 && !(await until()); i++) await s.page.mouse.wheel(0, dy);
    expect(await until()).toBe(true);
  }

  it('draws only the rows in view, under their headings, with a scroll bar for the whole list', async () => {
    const s = await openLongList();
    const first = await drawnRows(s);
    expect(first.length).toBeGreaterThan(10);
    expect(first.length).toBeLessThan(80);
    expect(first.slice(0, 3)).toEqual(['Conversation 1', 'Conversation 2', 'Conversation 3']);
    const headings = () => nav(s).locator('h3').allTextContents();
    expect(await headings()).toEqual(['Today', 'Yesterday', 'Older']);
    const { scrollHeight, clientHeight } = await nav(s).evaluate((n) => ({
      scrollHeight: n.scrollHeight,
      clientHeight: n.clientHeight,
    }));
    expect(scrollHeight).toBeGreaterThan(COUNT * 24);
    expect(clientHeight).toBeLessThan(scrollHeight / 20);

    // Dragging the bar to the end (the list's scroll position set at once) shows the last rows.
    await nav(s).evaluate((n) => (n.scrollTop = n.scrollHeight));
    await expect.poll(async () => (await drawnRows(s)).at(-1)).toBe(`Conversation ${COUNT}`);
    expect((await drawnRows(s)).length).toBeLessThan(80);
    expect(await headings()).toEqual([]);
    const last = s.page.getByRole('button', { name: `Conversation ${COUNT}`, exact: true });
    const [row, list] = [(await last.boundingBox())!, (await nav(s).boundingBox())!];
    expect(row.y + row.height).toBeLessThanOrEqual(list.y + list.height + 1);
    expect(row.y).toBeGreaterThan(list.y + list.height - 80);
  });

  it('the wheel reaches the open conversation, highlighted, and its context menu still opens', async () => {
    const s = await openLongList();
    const open = s.page.getByRole('button', { name: 'Conversation 900', exact: true });
    await wheelUntil(s, 600, async () => (await open.count()) === 1 && (await open.isVisible()));
    expect(await open.getAttribute('aria-current')).toBe('true');
    await open.click({ button: 'right' });
    await expect.poll(() => s.page.getByRole('menuitem', { name: 'Rename' }).count()).toBe(1);
  });

  it('a title being renamed keeps its focus and text while scrolled out of view and back', async () => {
    const s = await openLongList();
    await s.page.getByRole('button', { name: 'Conversation 2', exact: true }).click({ button: 'right' });
    await s.page.getByRole('menuitem', { name: 'Rename' }).click();
    const field = s.page.getByRole('textbox', { name: 'Rename' });
    await field.fill('Trip to Bergen');
    const far = s.page.getByRole('button', { name: 'Conversation 300', exact: true });
    await wheelUntil(s, 600, async () => (await far.count()) === 1);
    expect(await drawnRows(s)).not.toContain('Conversation 3');
    expect(await field.evaluate((f) => f === document.activeElement && (f as HTMLInputElement).value)).toBe(
      'Trip to Bergen',
    );
    await nav(s).evaluate((n) => (n.scrollTop = 0));
    await s.page.keyboard.press('Enter');
    await expect.poll(() => s.page.getByRole('button', { name: 'Trip to Bergen', exact: true }).count()).toBe(1);
  });

  it('Tab walks down the rows past the drawn ones, each focused row in view', async () => {
    const s = await openLongList();
    await s.page.getByRole('button', { name: 'Conversation 1', exact: true }).focus();
    for (let i = 0; i < 60; i++) await s.page.keyboard.press('Tab');
    const focused = await s.page.evaluate(() => {
      const at = document.activeElement as HTMLElement;
      const list = document.querySelector('[data-testid=chat-sidebar] nav')!.getBoundingClientRect();
      const row = at.getBoundingClientRect();
      return { text: at.textContent, inView: row.top >= list.top - 1 && row.bottom <= list.bottom + 1 };
    });
    expect(focused).toEqual({ text: 'Conversation 61', inView: true });
  });
});
