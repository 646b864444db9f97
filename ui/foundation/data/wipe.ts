// Removal of all of the signed-in user's local history.
import { getCurrentUserId } from './currentUser';
import { getDb } from '../db';

export interface WipeResult {
  conversations: number;
  messages: number;
  knowledgeDocs: number;
  labResults: number;
  analyticsEvents: number;
  auditEvents: number;
}

export const NO_USER_TO_WIPE = 'Ingen innlogget bruker — logg inn før nullstilling';

// Table names are fixed here; only the user id is bound.
const COUNTED_TABLES: [keyof WipeResult, string][] = [
  ['conversations', 'conversations'],
  ['messages', 'messages'],
  ['knowledgeDocs', 'knowledge_docs'],
  ['labResults', 'lab_results'],
  ['analyticsEvents', 'analytics_events'],
  ['auditEvents', 'audit_log'],
];
const WIPE_ORDER = ['messages', 'conversations', 'knowledge_docs', 'lab_results', 'analytics_events', 'audit_log'];

export async function wipeAllUserData(): Promise<WipeResult> {
  const userId = await getCurrentUserId();
  if (!userId) throw new Error(NO_USER_TO_WIPE);
  const db = await getDb();
  const counts = {} as WipeResult;
  for (const [field, table] of COUNTED_TABLES) {
    const rows = await db.select<{ n: number }>(`SELECT COUNT(*) as n FROM ${table} WHERE user_id = $1`, [userId]);
    counts[field] = Number(rows[0]?.n ?? 0);
  }
  for (const table of WIPE_ORDER) await db.execute(`DELETE FROM ${table} WHERE user_id = $1`, [userId]);
  await db.execute('DELETE FROM settings WHERE key IN ($1, $2)', [
    `ai_sync_conv_seq:${userId}`,
    `ai_sync_msg_seq:${userId}`,
  ]);
  return counts;
}
