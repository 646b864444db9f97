// The help centre's queries on the local database.
import { getDb } from '../../foundation/db';

export interface HelpArticle {
  id: string;
  category: string;
  lang: string;
  sort_order: number;
  title: string;
  body: string;
  icon: string;
}

export interface HelpFaq {
  id: string;
  lang: string;
  sort_order: number;
  question: string;
  answer: string;
}

export async function getHelpArticles(language: string): Promise<HelpArticle[]> {
  const db = await getDb();
  return db.select<HelpArticle>('SELECT * FROM help_articles WHERE lang = $1 ORDER BY sort_order', [language]);
}

export async function searchHelpArticles(language: string, query: string): Promise<HelpArticle[]> {
  const db = await getDb();
  return db.select<HelpArticle>(
    'SELECT * FROM help_articles WHERE lang = $1 AND (title LIKE $2 OR body LIKE $2) ORDER BY sort_order',
    [language, `%${query}%`],
  );
}

export async function getHelpCategories(language: string): Promise<string[]> {
  const db = await getDb();
  const rows = await db.select<{ category: string }>(
    'SELECT category FROM help_articles WHERE lang = $1 GROUP BY category ORDER BY MIN(sort_order)',
    [language],
  );
  return rows.map((row) => row.category);
}

export async function getHelpFaqs(language: string): Promise<HelpFaq[]> {
  const db = await getDb();
  return db.select<HelpFaq>('SELECT * FROM help_faq WHERE lang = $1 ORDER BY sort_order', [language]);
}

export async function searchHelpFaqs(language: string, query: string): Promise<HelpFaq[]> {
  const db = await getDb();
  return db.select<HelpFaq>(
    'SELECT * FROM help_faq WHERE lang = $1 AND (question LIKE $2 OR answer LIKE $2) ORDER BY sort_order',
    [language, `%${query}%`],
  );
}
