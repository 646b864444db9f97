// Writes one conversation to a JSON file the user picks.
import { loadMessages } from '../foundation/persistence';
import { invoke } from '../host';
import { useChatStore } from '../foundation/chatStore';
import { exportFileName, exportText } from './sidebarLogic';

// Gives false when there was nothing to do or the user cancelled; throws on a failure.
export async function exportConversation(id: string): Promise<boolean> {
  const state = useChatStore.getState();
  const conversation = state.conversations.find((c) => c.id === id);
  if (!conversation) return false;
  let messages = state.messages.filter((m) => m.convId === id);
  if (messages.length === 0) messages = await loadMessages(id);
  const text = exportText(conversation, messages, new Date());
  const path = await invoke('plugin:dialog|save', {
    options: { defaultPath: exportFileName(conversation.title), filters: [{ name: 'JSON', extensions: ['json'] }] },
  });
  if (path === null) return false;
  await invoke('write_text_file', { path, contents: text });
  return true;
}

export function failureText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : String(error);
}
