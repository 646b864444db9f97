// What the signed-in user did that matters for accountability (sign-in, logout, exports), kept only in
// the local table `audit_log`; nothing sends it anywhere.
import { getDb } from './db';
import { getCurrentUserId } from './persistence';

export interface AuditEvent {
  id: string;
  category: string;
  action: string;
  details: string | null;
  ts: string;
}

export const AUDIT_CATEGORIES = ['auth', 'export', 'settings', 'data', 'security'] as const;

export async function logAuditEvent(category: string, action: string, details?: string | null): Promise<void> {
  try {
    const userId = await getCurrentUserId();
    if (!userId) return;
    const db = await getDb();
    await db.execute(
      'INSERT INTO audit_log (id, user_id, category, action, details, ts) VALUES ($1, $2, $3, $4, $5, $6)',
      [crypto.randomUUID(), userId, category, action, details ?? null, new Date().toISOString()],
    );
  } catch (error) {
    console.warn('[auditService] logAuditEvent failed:', error);
  }
}

export async function listAuditEvents(limit = 1000): Promise<AuditEvent[]> {
  const userId = await getCurrentUserId();
  if (!userId) return [];
  const db = await getDb();
  const rows = await db.select<Record<string, unknown>>(
    'SELECT id, category, action, details, ts FROM audit_log WHERE user_id = $1 ORDER BY ts DESC LIMIT $2',
    [userId, Math.max(0, Math.floor(limit))],
  );
  return rows.map((row) => ({
    id: String(row.id),
    category: String(row.category),
    action: String(row.action),
    details: row.details === null || row.details === undefined ? null : String(row.details),
    ts: String(row.ts),
  }));
}
