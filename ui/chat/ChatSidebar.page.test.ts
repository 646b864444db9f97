import { afterEach, beforeAll, expect, inject, it } from 'vitest';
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
