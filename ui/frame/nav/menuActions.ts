// What the menu bar does, apart from its drawing: the shortcut table, a new conversation and the
// export of the open conversation.
import { invoke } from '../../host';
import type { Conversation, Message } from '../../foundation/data/rows';
import { translate, type Language } from '../../foundation/i18n';
import { useChatStore } from '../../foundation/neighbours/chat';

export const NAV_SHORTCUTS: Record<string, string> = {
  '1': '/chat',
  '2': '/lab',
  '3': '/knowledge',
  '4': '/analytics',
  '5': '/dashboard',
  '6': '/credit-balance',
};

export type ShortcutAction = { kind: 'newChat' } | { kind: 'navigate'; to: string } | null;

function isEditable(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return (
    target instanceof HTMLInputElement ||
    target instanceof HTMLTextAreaElement ||
    target.isContentEditable ||
    target.closest('[contenteditable=""], [contenteditable="true"], [contenteditable="plaintext-only"]') !== null
  );
}

// Ctrl (or Meta) without Alt or Shift, outside editable fields: N and 1 to 6.
export function shortcutFor(
  event: Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey' | 'target'>,
): ShortcutAction {
  if (!(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey) return null;
  if (isEditable(event.target)) return null;
  if (event.key === 'n' || event.key === 'N') return { kind: 'newChat' };
  const to = NAV_SHORTCUTS[event.key];
  return to ? { kind: 'navigate', to } : null;
}

// The title with every run of other characters than ASCII letters and digits turned into one "-".
export function exportFileName(title: string): string {
  return `${title.replace(/[^A-Za-z0-9]+/g, '-')}.json`;
}

export function buildExportDocument(conversation: Conversation, messages: Message[], now: Date = new Date()): string {
  return JSON.stringify(
    {
      conversation,
      messages: messages.filter((m) => m.convId === conversation.id),
      exportedAt: now.toISOString(),
    },
    null,
    2,
  );
}

export async function startNewConversation(language: Language): Promise<void> {
  const chat = useChatStore.getState();
  const id = crypto.randomUUID();
  const now = new Date().toISOString();
  await chat.addConversation({ id, title: translate(language, 'sidebar.newChat'), createdAt: now, updatedAt: now });
  await chat.setActiveConversation(id, true);
  chat.setMessages([]);
}

function failureText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : String(error);
}

export async function exportActiveConversation(language: Language): Promise<void> {
  const { conversations, activeConversationId, messages } = useChatStore.getState();
  const conversation = conversations.find((c) => c.id === activeConversationId);
  if (!conversation) {
    window.alert(translate(language, 'chat.noConversation'));
    return;
  }
  try {
    const contents = buildExportDocument(conversation, messages);
    const path = await invoke('plugin:dialog|save', {
      options: { defaultPath: exportFileName(conversation.title), filters: [{ name: 'JSON', extensions: ['json'] }] },
    });
    if (!path) return;
    await invoke('write_text_file', { path, contents });
  } catch (error) {
    console.warn('[MenuBar] export failed:', error);
    window.alert(translate(language, 'common.errorPrefix') + failureText(error));
  }
}

export async function closeWindow(): Promise<void> {
  try {
    await invoke('plugin:window|close', {});
  } catch {
    window.close();
  }
}

function selectionText(): string {
  return window.getSelection()?.toString() ?? '';
}

export async function editCut(): Promise<void> {
  const text = selectionText();
  if (text && navigator.clipboard) {
    try {
      await navigator.clipboard.writeText(text);
    } catch (error) {
      console.warn('[MenuBar] clipboard cut failed:', error);
    }
  }
  document.execCommand('cut');
}

export async function editCopy(): Promise<void> {
  const text = selectionText();
  if (text && navigator.clipboard) {
    try {
      await navigator.clipboard.writeText(text);
      return;
    } catch (error) {
      console.warn('[MenuBar] clipboard copy failed, falling back:', error);
    }
  }
  document.execCommand('copy');
}

export async function editPaste(): Promise<void> {
  if (navigator.clipboard) {
    try {
      const text = await navigator.clipboard.readText();
      const target = document.activeElement;
      if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement) {
        const start = target.selectionStart ?? target.value.length;
        const end = target.selectionEnd ?? target.value.length;
        target.setRangeText(text, start, end, 'end');
        target.dispatchEvent(new Event('input', { bubbles: true }));
        return;
      }
    } catch (error) {
      console.warn('[MenuBar] clipboard paste failed, falling back:', error);
    }
  }
  document.execCommand('paste');
}

export function editSelectAll(): void {
  const target = document.activeElement;
  if (target instanceof HTMLInputElement || target instanceof HTMLTextAreaElement) target.select();
  else document.execCommand('selectAll');
}
