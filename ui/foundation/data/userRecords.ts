// The signed-in user's knowledge documents, lab results and analytics events.
import { withSignedInUser } from './currentUser';
import type { Row } from './rows';

export interface KnowledgeDoc {
  id: string;
  filename: string;
  content: string;
  pinned: boolean;
  createdAt: string;
}

export interface LabResultInput {
  id: string;
  testType: string;
  runAt: string;
  resultJson: string;
}

export interface AnalyticsEventInput {
  id: string;
  eventType: string;
  tokensSaved: number;
  costSaved: number;
  compressionRatio: number;
  model: string | null;
  ts: string;
}

export async function loadKnowledgeDocs(): Promise<Row[]> {
  return withSignedInUser([], (db, userId) =>
    db.select<Row>('SELECT * FROM knowledge_docs WHERE user_id = $1 ORDER BY created_at DESC', [userId]),
  );
}

export async function saveKnowledgeDoc(doc: KnowledgeDoc): Promise<void> {
  await withSignedInUser(undefined, async (db, userId) => {
    await db.execute(
      'INSERT INTO knowledge_docs (id, filename, content, pinned, created_at, user_id) VALUES ($1, $2, $3, $4, $5, $6)',
      [doc.id, doc.filename, doc.content, doc.pinned ? 1 : 0, doc.createdAt, userId],
    );
  });
}

export async function deleteKnowledgeDoc(id: string): Promise<void> {
  await withSignedInUser(undefined, async (db, userId) => {
    await db.execute('DELETE FROM knowledge_docs WHERE id = $1 AND user_id = $2', [id, userId]);
  });
}

export async function toggleKnowledgeDocPinned(id: string): Promise<void> {
  await withSignedInUser(undefined, async (db, userId) => {
    await db.execute(
      'UPDATE knowledge_docs SET pinned = CASE WHEN pinned = 0 THEN 1 ELSE 0 END WHERE id = $1 AND user_id = $2',
      [id, userId],
    );
  });
}

export async function loadLabResults(): Promise<Row[]> {
  return withSignedInUser([], (db, userId) =>
    db.select<Row>('SELECT * FROM lab_results WHERE user_id = $1 ORDER BY run_at DESC', [userId]),
  );
}

export async function saveLabResult(result: LabResultInput): Promise<void> {
  await withSignedInUser(undefined, async (db, userId) => {
    await db.execute(
      'INSERT INTO lab_results (id, test_type, run_at, result_json, user_id) VALUES ($1, $2, $3, $4, $5)',
      [result.id, result.testType, result.runAt, result.resultJson, userId],
    );
  });
}

export async function saveAnalyticsEvent(event: AnalyticsEventInput): Promise<void> {
  await withSignedInUser(undefined, async (db, userId) => {
    await db.execute(
      'INSERT INTO analytics_events (id, event_type, tokens_saved, cost_saved, compression_ratio, model, ts, user_id) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)',
      [
        event.id,
        event.eventType,
        event.tokensSaved,
        event.costSaved,
        event.compressionRatio,
        event.model,
        event.ts,
        userId,
      ],
    );
  });
}

export async function getAnalyticsEvents(days = 30): Promise<Row[]> {
  return withSignedInUser([], (db, userId) => {
    const since = new Date(Date.now() - days * 86_400_000).toISOString();
    return db.select<Row>(
      'SELECT event_type, tokens_saved, cost_saved, compression_ratio, model, ts FROM analytics_events WHERE ts > $1 AND user_id = $2 ORDER BY ts ASC',
      [since, userId],
    );
  });
}
