// The conversation export: one JSON file (indented by two blanks) of the conversation, its messages
// and the time of the export, saved where the user places it. Callers choose the messages and the
// file name, and handle a missing conversation and failures their own way.
import type { Conversation, Message } from './data/rows';
import { saveAs } from './saveAs';

export function conversationExportText(
  conversation: Conversation,
  messages: readonly Message[],
  now: Date = new Date(),
): string {
  return JSON.stringify({ conversation, messages, exportedAt: now.toISOString() }, null, 2);
}

// False when the user cancelled the dialog; throws on a failure.
export async function saveConversationExport(
  conversation: Conversation,
  messages: readonly Message[],
  fileName: string,
): Promise<boolean> {
  const contents = conversationExportText(conversation, messages);
  const path = await saveAs({ defaultPath: fileName, filter: { name: 'JSON', extensions: ['json'] }, contents });
  return path !== null;
}
