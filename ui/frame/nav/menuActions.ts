// What the menu bar does, apart from its drawing: the shortcut table, a new conversation and the
// export of the open conversation.
import { invoke } from '../../host';
import type { Conversation, Message } from '../../foundation/data/rows';
import { translate, type Language } from '../../foundation/i18n';
import { useChatStore } from '../../foundation/chatStore';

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
  chat.setActiveConversation(id, { skipLoad: true });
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

// The field the editing commands act on: the focused one, or else the last text field the user was in.
// A click on the menu can move the focus to the menu's own button (WebKitGTK focuses clicked buttons),
// and the commands must still reach the field the user was typing in.
type TextField = HTMLInputElement | HTMLTextAreaElement;
let lastField: HTMLElement | null = null;

function isTextField(target: unknown): target is TextField {
  return (
    target instanceof HTMLTextAreaElement || (target instanceof HTMLInputElement && target.selectionStart !== null)
  );
}

function isFieldTarget(target: unknown): target is HTMLElement {
  return isTextField(target) || (target instanceof HTMLElement && target.isContentEditable);
}

// Installed by the menu bar: keeps the last field that had the focus.
export function trackEditedField(): () => void {
  const onFocus = (event: FocusEvent) => {
    if (isFieldTarget(event.target)) lastField = event.target;
  };
  document.addEventListener('focusin', onFocus);
  return () => document.removeEventListener('focusin', onFocus);
}

function editedField(): HTMLElement | null {
  const active = document.activeElement;
  if (isFieldTarget(active)) return active;
  if (lastField?.isConnected) {
    // Focusing a text field again keeps its selection.
    lastField.focus();
    return lastField;
  }
  return null;
}

function selectionText(field: HTMLElement | null): string {
  if (isTextField(field)) return field.value.slice(field.selectionStart ?? 0, field.selectionEnd ?? 0);
  return window.getSelection()?.toString() ?? '';
}

export function editUndo(): void {
  editedField();
  document.execCommand('undo');
}

export function editRedo(): void {
  editedField();
  document.execCommand('redo');
}

export async function editCut(): Promise<void> {
  const field = editedField();
  const text = selectionText(field);
  if (text && navigator.clipboard) {
    try {
      await navigator.clipboard.writeText(text);
    } catch (error) {
      console.warn('[MenuBar] clipboard cut failed:', error);
    }
  }
  field?.focus();
  document.execCommand('cut');
}

export async function editCopy(): Promise<void> {
  const field = editedField();
  const text = selectionText(field);
  if (text && navigator.clipboard) {
    try {
      await navigator.clipboard.writeText(text);
      return;
    } catch (error) {
      console.warn('[MenuBar] clipboard copy failed, falling back:', error);
    }
  }
  field?.focus();
  document.execCommand('copy');
}

export async function editPaste(): Promise<void> {
  const field = editedField();
  if (navigator.clipboard) {
    try {
      const text = await navigator.clipboard.readText();
      if (isTextField(field)) {
        const start = field.selectionStart ?? field.value.length;
        const end = field.selectionEnd ?? field.value.length;
        field.setRangeText(text, start, end, 'end');
        field.dispatchEvent(new Event('input', { bubbles: true }));
        return;
      }
    } catch (error) {
      console.warn('[MenuBar] clipboard paste failed, falling back:', error);
    }
  }
  field?.focus();
  document.execCommand('paste');
}

export function editSelectAll(): void {
  const field = editedField();
  if (isTextField(field)) field.select();
  else document.execCommand('selectAll');
}
