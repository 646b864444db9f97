// Window buttons of the frameless main window, through the framework's window service.
import { invoke } from '../../host';

export type WindowOperation = 'minimize' | 'toggleMaximize' | 'close';

const COMMANDS = {
  minimize: 'plugin:window|minimize',
  toggleMaximize: 'plugin:window|toggle_maximize',
  close: 'plugin:window|close',
} as const;

// Never fails to its caller; a close that the framework refuses is done by the web view itself.
export async function windowAction(operation: WindowOperation): Promise<void> {
  try {
    await invoke(COMMANDS[operation], {});
  } catch (error) {
    console.warn('Window operation failed:', operation, error);
    if (operation === 'close') window.close();
  }
}

// Pressing the primary button on a drag region moves the window.
export function startWindowDrag(event: {
  button: number;
  target: EventTarget | null;
  currentTarget: EventTarget;
}): void {
  if (event.button !== 0 || event.target !== event.currentTarget) return;
  invoke('plugin:window|start_dragging', {}).catch(() => {});
}
