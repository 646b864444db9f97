// Conversations and messages of the signed-in user. Changes made on the user's behalf also start the
// cloud copy, without waiting for it; the local-only variants are for changes that came from the cloud.
import { getDb } from '../db';
import { startCloudCopy } from '../ports';
import { withSignedInUser } from './currentUser';
import {
  INSERT_MESSAGE,
  messageValues,
  readConversation,
  readMessage,
  type Conversation,
  type Message,
  type Row,
} from './rows';

const nowIso = () => new Date().toISOString();

export async function loadConversations(): Promise<Conversation[]> {
  return withSignedInUser([], async (db, userId) => {
    const rows = await db.select<Row>('SELECT * FROM conversations WHERE user_id = $1 ORDER BY updated_at DESC', [
      userId,
    ]);
    return rows.map(readConversation);
  });
}

export async function writeConversationLocal(conversation: Conversation): Promise<void> {
  await withSignedInUser(undefined, async (db, userId) => {
    await db.execute(
      'INSERT OR REPLACE INTO conversations (id, title, created_at, updated_at, user_id, auto_titled) VALUES ($1, $2, $3, $4, $5, $6)',
      [
        conversation.id,
        conversation.title,
        conversation.createdAt,
        conversation.updatedAt,
        userId,
        conversation.autoTitled === false ? 0 : 1,
      ],
    );
  });
}

export async function saveConversation(conversation: Conversation): Promise<void> {
  await writeConversationLocal(conversation);
  startCloudCopy((copy) => copy.syncCreateConversation(conversation));
}

export async function deleteConversationLocal(id: string): Promise<void> {
  await withSignedInUser(undefined, async (db, userId) => {
    await db.execute('DELETE FROM messages WHERE conv_id = $1 AND user_id = $2', [id, userId]);
    await db.execute('DELETE FROM conversations WHERE id = $1 AND user_id = $2', [id, userId]);
  });
}

export async function deleteConversation(id: string): Promise<void> {
  await deleteConversationLocal(id);
  startCloudCopy((copy) => copy.syncDeleteConversation(id));
}

async function retitle(id: string, title: string, autoTitled: boolean): Promise<void> {
  const changed = await withSignedInUser(false, async (db, userId) => {
    await db.execute(
      `UPDATE conversations SET title = $1, updated_at = $2, auto_titled = ${autoTitled ? 1 : 0} WHERE id = $3 AND user_id = $4`,
      [title, nowIso(), id, userId],
    );
    return true;
  });
  if (changed) startCloudCopy((copy) => copy.syncConversationTitle(id, title, autoTitled));
}

export async function renameConversation(id: string, title: string): Promise<void> {
  await retitle(id, title, false);
}

export async function setAutoTitle(id: string, title: string): Promise<void> {
  await retitle(id, title, true);
}

// The signed-in user's id inside the statement itself: opening a conversation is one call to the host
// rather than two. Nobody signed in (no row, or an empty one) matches no message.
const SIGNED_IN_USER = "(SELECT value FROM settings WHERE key = 'USER_ID' AND value <> '')";

export async function loadMessages(convId: string): Promise<Message[]> {
  const db = await getDb();
  const rows = await db.select<Row>(
    `SELECT * FROM messages WHERE conv_id = $1 AND user_id = ${SIGNED_IN_USER} ORDER BY ts ASC`,
    [convId],
  );
  return rows.map(readMessage);
}

// The conversation's messages among `ids` (any order): those a pull from the cloud copy may overwrite.
const IDS_PER_SELECT = 500;
export async function loadMessagesAmong(convId: string, ids: string[]): Promise<Message[]> {
  const db = await getDb();
  const found: Message[] = [];
  for (let at = 0; at < ids.length; at += IDS_PER_SELECT) {
    const part = ids.slice(at, at + IDS_PER_SELECT);
    const rows = await db.select<Row>(
      `SELECT * FROM messages WHERE conv_id = $1 AND user_id = ${SIGNED_IN_USER} AND id IN (${part.map((_, i) => `$${i + 2}`).join(', ')})`,
      [convId, ...part],
    );
    found.push(...rows.map(readMessage));
  }
  return found;
}

export async function writeMessageLocal(message: Message): Promise<void> {
  await withSignedInUser(undefined, async (db, userId) => {
    await db.execute(INSERT_MESSAGE, messageValues(message, userId));
  });
}

export async function saveMessage(message: Message): Promise<void> {
  await writeMessageLocal(message);
  if (message.content.trim() !== '') startCloudCopy((copy) => copy.syncMessage(message));
}

export async function loadTotalSavings(): Promise<{ totalTokensSaved: number }> {
  return withSignedInUser({ totalTokensSaved: 0 }, async (db, userId) => {
    const rows = await db.select<{ total: number | null }>(
      'SELECT COALESCE(SUM(tokens_saved), 0) as total FROM messages WHERE user_id = $1',
      [userId],
    );
    return { totalTokensSaved: Number(rows[0]?.total) || 0 };
  });
}

export async function loadTotalTokensUsed(): Promise<number> {
  return withSignedInUser(0, async (db, userId) => {
    const rows = await db.select<{ total: number | null }>(
      'SELECT COALESCE(SUM(compressed_tokens), 0) as total FROM messages WHERE user_id = $1 AND role = $2',
      [userId, 'assistant'],
    );
    return Number(rows[0]?.total) || 0;
  });
}
