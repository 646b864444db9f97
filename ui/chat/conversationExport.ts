// Writes one conversation to a JSON file the user picks.
import { loadMessages } from '../foundation/persistence';
import { useChatStore } from '../foundation/chatStore';
import { saveConversationExport } from '../foundation/conversationExport';
import { exportFileName } from './sidebarLogic';

// Gives false when there was nothing to do or the user cancelled; throws on a failure.
export async function exportConversation(id: string): Promise<boolean> {
  const state = useChatStore.getState();
  const conversation = state.conversations.find((c) => c.id === id);
  if (!conversation) return false;
  let messages = state.messages.filter((m) => m.convId === id);
  if (messages.length === 0) messages = await loadMessages(id);
  return saveConversationExport(conversation, messages, exportFileName(conversation.title));
}
