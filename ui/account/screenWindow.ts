// The window of the screens that stand without the main layout (sign-in and welcome): its buttons, its
// drag area, and the launch links that start a hand-off sign-in.
import { invoke, listen, type UnlistenFn } from '../host';

export type WindowOperation = 'minimize' | 'toggleMaximize' | 'close';

const WINDOW_COMMANDS = {
  minimize: 'plugin:window|minimize',
  toggleMaximize: 'plugin:window|toggle_maximize',
  close: 'plugin:window|close',
} as const;

export async function safeWindowOp(operation: WindowOperation): Promise<void> {
  try {
    await invoke(WINDOW_COMMANDS[operation], {});
  } catch (error) {
    console.error('[onboarding] safeWindowOp failed:', operation, error);
  }
}

export function startScreenDrag(): void {
  invoke('plugin:window|start_dragging', {}).catch(() => {});
}

// The link the program was started with, once; later ones arrive as events.
export function takeLaunchLink(): Promise<unknown> {
  return invoke('take_launch_deeplink');
}

export function onLaunchLink(handle: (link: unknown) => void): Promise<UnlistenFn> {
  return listen('deeplink-received', (event) => handle(event.payload));
}
