// The bridge itself: typed calls, events and window lookup over the installed transport.
import type { CommandName, Commands } from './commands';
import type { EventName, HostEvent } from './events';
import { domTransport, type Transport } from './transport';

type Handler = (event: { event: string; payload: unknown }) => void;

let transport: Transport | null = null;
const handlers = new Map<string, Set<Handler>>();

function bridge(): Transport {
  if (!transport) installTransport(domTransport());
  return transport!;
}

// Replaces the transport (tests install the fake host through this).
export function installTransport(next: Transport): void {
  transport = next;
  next.onEvent((event, payload) => {
    for (const handler of [...(handlers.get(event) ?? [])]) handler({ event, payload });
  });
}

export function invoke<K extends CommandName>(
  cmd: K,
  ...args: Commands[K]['args'] extends Record<string, never> ? [] : [Commands[K]['args']]
): Promise<Commands[K]['result']> {
  return bridge().invoke(cmd, (args[0] ?? {}) as Record<string, unknown>) as Promise<Commands[K]['result']>;
}

// The former name, kept for callers written before the rename; not a React hook.
export const useTransport = installTransport;

export type UnlistenFn = () => void;

export async function listen<K extends EventName>(
  event: K,
  handler: (event: HostEvent<K>) => void,
): Promise<UnlistenFn> {
  bridge();
  const set = handlers.get(event) ?? new Set<Handler>();
  handlers.set(event, set);
  const wrapped = handler as Handler;
  set.add(wrapped);
  return () => unlisten(event, wrapped);
}

export function unlisten(event: string, handler: Handler): void {
  handlers.get(event)?.delete(handler);
}

// Sends an application-wide event to every page, this one included.
export async function emit<K extends EventName>(event: K, payload: HostEvent<K>['payload']): Promise<void> {
  bridge().emit(event, payload);
}

export interface WindowHandle {
  label: string;
}

// Whether the host's commands and events can be reached from this page at all.
export function isHostReachable(): boolean {
  return bridge().reachable?.() ?? true;
}

export function getCurrentWindow(): WindowHandle {
  return { label: bridge().windowLabel() };
}

export async function getWindowByLabel(label: string): Promise<WindowHandle | null> {
  const labels = await invoke('plugin:window|get_all_windows');
  return labels.includes(label) ? { label } : null;
}
