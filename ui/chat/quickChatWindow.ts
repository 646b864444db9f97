// The quick chat's own window: hiding it, bringing the main window forward with the conversation, and
// moving the frameless window by its header.
import { emit, getCurrentWindow, getWindowByLabel, invoke } from '../host';

export function inQuickChatWindow(): boolean {
  return getCurrentWindow().label === 'quickchat';
}

export async function hideQuickChatWindow(): Promise<void> {
  await invoke('plugin:window|hide', {});
}

// Shows, restores and focuses the main window when there is one.
export async function showMainWindow(): Promise<void> {
  const main = await getWindowByLabel('main');
  if (main) {
    await invoke('plugin:window|show', { label: 'main' });
    await invoke('plugin:window|unminimize', { label: 'main' });
    await invoke('plugin:window|set_focus', { label: 'main' });
  }
}

export async function openConversationInMain(convId: string | null): Promise<void> {
  await emit('quickchat:open-in-main', { convId });
}

export function startQuickChatDrag(): void {
  invoke('plugin:window|start_dragging', {}).catch(() => {});
}
