// What the root view asks of the host about its window: the installation's language, which window it
// is, and the quick chat's hand-over of a conversation to the main window.
import { getCurrentWindow, invoke, listen, type HostEvents, type UnlistenFn } from '../host';

export function getInstallLocale(): Promise<'nb' | 'en' | null> {
  return invoke('get_install_locale');
}

export function isMainWindow(): boolean {
  return getCurrentWindow().label === 'main';
}

export function onOpenInMain(handle: (payload: HostEvents['quickchat:open-in-main']) => void): Promise<UnlistenFn> {
  return listen('quickchat:open-in-main', ({ payload }) => handle(payload));
}
