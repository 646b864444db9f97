// A host for web UI tests: commands answered by handlers the test registers, events raised by hand.
import type { CommandName, Commands } from './commands';
import type { EventName, HostEvents } from './events';
import { useTransport } from './index';

type HandlerFor<K extends CommandName> = (
  args: Commands[K]['args'],
) => Commands[K]['result'] | Promise<Commands[K]['result']>;

export interface FakeHost {
  // Answers `cmd` with `handler`; a handler that throws rejects the call with the thrown text.
  handle<K extends CommandName>(cmd: K, handler: HandlerFor<K>): void;
  // Every call made so far, oldest first.
  readonly calls: { cmd: string; args: Record<string, unknown> }[];
  // Delivers an event as if the host had sent it.
  emitFromHost<K extends EventName>(event: K, payload: HostEvents[K]): void;
  windowLabel: string;
}

export function installFakeHost(windowLabel = 'main'): FakeHost {
  const handlers = new Map<string, (args: never) => unknown>();
  let sink: (event: string, payload: unknown) => void = () => {};
  const host: FakeHost = {
    calls: [],
    windowLabel,
    handle(cmd, handler) {
      handlers.set(cmd, handler as (args: never) => unknown);
    },
    emitFromHost(event, payload) {
      // Through JSON, as the real bridge does, so a test never shares objects with the page.
      sink(event, JSON.parse(JSON.stringify(payload ?? null)));
    },
  };
  useTransport({
    async invoke(cmd, args) {
      host.calls.push({ cmd, args });
      const handler = handlers.get(cmd);
      if (!handler) throw `Command ${cmd} not found`;
      try {
        const result = await handler(JSON.parse(JSON.stringify(args)) as never);
        return result === undefined ? null : JSON.parse(JSON.stringify(result));
      } catch (error) {
        throw error instanceof Error ? error.message : error;
      }
    },
    emit(event, payload) {
      queueMicrotask(() => sink(event, JSON.parse(JSON.stringify(payload ?? null))));
    },
    onEvent(next) {
      sink = next;
    },
    windowLabel: () => host.windowLabel,
  });
  return host;
}
