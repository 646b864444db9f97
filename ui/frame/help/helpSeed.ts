// The help centre's articles and questions, written into the local database when it is opened. A seed
// cut short is completed at the next start: rows are written until both languages hold all of them.
import { getDb } from '../../foundation/db';
import { HELP_ARTICLES, HELP_FAQS } from './helpContent';

export function articleId(lang: string, category: string, sortOrder: number): string {
  return `help-${lang}-${category}-${sortOrder}`;
}

export function faqId(lang: string, sortOrder: number): string {
  return `faq-${lang}-${sortOrder}`;
}

const LANGUAGES = ['en', 'nb'] as const;

function seedArticleIds(): string[] {
  return LANGUAGES.flatMap((lang) => HELP_ARTICLES.map((a) => articleId(lang, a.category, a.sortOrder)));
}

function seedFaqIds(): string[] {
  return LANGUAGES.flatMap((lang) => HELP_FAQS.map((f) => faqId(lang, f.sortOrder)));
}

// One statement at a time and no transaction: the database connection is shared with the other window.
export async function seedHelpContent(): Promise<void> {
  const db = await getDb();
  // One read for both tables: it runs on every start, inside the set-up the first screen waits for.
  const rows = await db.select<{ id: string }>('SELECT id FROM help_articles UNION ALL SELECT id FROM help_faq');
  const have = new Set(rows.map((row) => row.id));
  if ([...seedArticleIds(), ...seedFaqIds()].every((id) => have.has(id))) return;

  for (const lang of LANGUAGES) {
    for (const article of HELP_ARTICLES) {
      const text = article[lang];
      await db.execute(
        'INSERT OR IGNORE INTO help_articles (id, category, lang, sort_order, title, body, icon) VALUES ($1, $2, $3, $4, $5, $6, $7)',
        [
          articleId(lang, article.category, article.sortOrder),
          article.category,
          lang,
          article.sortOrder,
          text.title,
          text.body,
          article.icon,
        ],
      );
    }
  }
  for (const lang of LANGUAGES) {
    for (const faq of HELP_FAQS) {
      const text = faq[lang];
      await db.execute(
        'INSERT OR IGNORE INTO help_faq (id, lang, sort_order, question, answer) VALUES ($1, $2, $3, $4, $5)',
        [faqId(lang, faq.sortOrder), lang, faq.sortOrder, text.question, text.answer],
      );
    }
  }
}
