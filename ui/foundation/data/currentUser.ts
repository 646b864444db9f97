// The signed-in user as the data-access modules see it: the `USER_ID` settings row, read anew by every call.
import { getDb, type Database } from '../db';

// The empty text when nobody is signed in.
export async function getCurrentUserId(): Promise<string> {
  const db = await getDb();
  const rows = await db.select<{ value: string }>('SELECT value FROM settings WHERE key = $1', ['USER_ID']);
  return rows[0]?.value ?? '';
}

// Runs `work` on the database for the signed-in user; with nobody signed in it runs nothing and gives
// `nobody` instead.
export async function withSignedInUser<T>(nobody: T, work: (db: Database, userId: string) => Promise<T>): Promise<T> {
  const userId = await getCurrentUserId();
  if (!userId) return nobody;
  return work(await getDb(), userId);
}
