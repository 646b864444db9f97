import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { openTestWindow, type TestWindow } from '../../foundation/testWindow';
import { HELP_CATEGORIES } from '../../testing/dictionaryRuntimeKeys';

let win: TestWindow;
beforeEach(async () => {
  win = await openTestWindow();
  // The page provides the seeder at start; here the window's database set-up gets it the same way.
  const { provideHelpSeeder } = await import('../../foundation/ports');
  provideHelpSeeder(async () => (await import('./helpSeed')).seedHelpContent);
});
afterEach(() => win.dispose());

const count = (sql: string) => (win.sql.connection().prepare(sql).get() as { n: number }).n;

async function reopen(): Promise<void> {
  const { seedHelpContent } = await import('./helpSeed');
  await seedHelpContent();
}

describe('seedHelpContent', () => {
  it('fills a fresh database with 48 articles and 20 questions in the order of the categories', async () => {
    const { getDb } = await import('../../foundation/db');
    await getDb();
    expect(count('SELECT COUNT(*) AS n FROM help_articles')).toBe(48);
    expect(count('SELECT COUNT(*) AS n FROM help_faq')).toBe(20);
    const { getHelpCategories } = await import('./helpService');
    expect(await getHelpCategories('nb')).toEqual(HELP_CATEGORIES);
  });

  it('completes a seed cut short, leaving rows that exist untouched', async () => {
    const { getDb } = await import('../../foundation/db');
    await getDb();
    const conn = win.sql.connection();
    conn.prepare("DELETE FROM help_articles WHERE lang = 'nb' AND sort_order >= 600").run();
    conn.prepare("DELETE FROM help_faq WHERE id = 'faq-en-100'").run();
    conn.prepare("UPDATE help_articles SET title = 'kept' WHERE id = 'help-en-chat-200'").run();
    await reopen();
    expect(count('SELECT COUNT(*) AS n FROM help_articles')).toBe(48);
    expect(count('SELECT COUNT(*) AS n FROM help_faq')).toBe(20);
    expect(count("SELECT COUNT(*) AS n FROM help_articles WHERE title = 'kept'")).toBe(1);
  });

  it('writes nothing when every row is there, and reads what is there in one call', async () => {
    const { getDb } = await import('../../foundation/db');
    await getDb();
    const before = win.host.calls.length;
    await reopen();
    expect(win.host.calls.slice(before).map((c) => c.cmd)).toEqual(['plugin:sql|select']);
  });
});

describe('search', () => {
  it('treats "%" as matching everything and matches letters without case', async () => {
    const { getDb } = await import('../../foundation/db');
    await getDb();
    const { searchHelpArticles, searchHelpFaqs } = await import('./helpService');
    expect(await searchHelpArticles('en', '%')).toHaveLength(24);
    expect(await searchHelpFaqs('nb', '%')).toHaveLength(10);
    expect((await searchHelpArticles('en', 'QUICKCHAT')).length).toBeGreaterThan(0);
  });
});
