// A host for web UI tests: commands answered by handlers the test registers, events raised by hand.
import type { ApiRequest, ApiResponse, CommandName, Commands } from './commands';
import type { EventName, HostEvents } from './events';
import { installTransport } from './bridge';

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
  // Answers the three credential commands from a map (returned, so a test can look inside or
  // change it); an entry of `failing` makes that command on that key fail with its text.
  useCredentialStore(initial?: Record<string, string>): FakeCredentialStore;
  // Answers `http_request` with `respond`; a throw rejects the call with the thrown text.
  scriptHttp(respond: (req: ApiRequest) => ApiResponse | Promise<ApiResponse>): ApiRequest[];
  // Also hands every event this host delivers (raised by hand or emitted by a page) to `observer`,
  // so a harness can pass it on to pages running elsewhere.
  tapEvents(observer: (event: string, payload: unknown) => void): void;
}

export interface FakeCredentialStore {
  readonly entries: Map<string, string>;
  failing: { cmd: 'store_credential' | 'get_credential' | 'delete_credential'; key: string; text: string }[];
}

// A response with a JSON or text body, for scripted HTTP.
export function httpResponse(status: number, body: unknown = '', headers: Record<string, string> = {}): ApiResponse {
  return { status, body: typeof body === 'string' ? body : JSON.stringify(body), headers };
}

export function installFakeHost(windowLabel = 'main'): FakeHost {
  const handlers = new Map<string, (args: never) => unknown>();
  let sink: (event: string, payload: unknown) => void = () => {};
  const observers: ((event: string, payload: unknown) => void)[] = [];
  const deliver = (event: string, payload: unknown) => {
    sink(event, payload);
    for (const observer of observers) observer(event, payload);
  };
  const host: FakeHost = {
    calls: [],
    windowLabel,
    handle(cmd, handler) {
      handlers.set(cmd, handler as (args: never) => unknown);
    },
    useCredentialStore(initial = {}) {
      const store: FakeCredentialStore = { entries: new Map(Object.entries(initial)), failing: [] };
      const check = (cmd: FakeCredentialStore['failing'][number]['cmd'], key: string) => {
        const failure = store.failing.find((f) => f.cmd === cmd && f.key === key);
        if (failure) throw failure.text;
      };
      host.handle('store_credential', ({ key, value }) => {
        check('store_credential', key);
        store.entries.set(key, value);
        return null;
      });
      host.handle('get_credential', ({ key }) => {
        check('get_credential', key);
        return store.entries.get(key) ?? null;
      });
      host.handle('delete_credential', ({ key }) => {
        check('delete_credential', key);
        store.entries.delete(key);
        return null;
      });
      return store;
    },
    scriptHttp(respond) {
      const seen: ApiRequest[] = [];
      host.handle('http_request', ({ req }) => {
        seen.push(req);
        return respond(req);
      });
      return seen;
    },
    emitFromHost(event, payload) {
      // Through JSON, as the real bridge does, so a test never shares objects with the page.
      deliver(event, JSON.parse(JSON.stringify(payload ?? null)));
    },
    tapEvents(observer) {
      observers.push(observer);
    },
  };
  installTransport({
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
      queueMicrotask(() => deliver(event, JSON.parse(JSON.stringify(payload ?? null))));
    },
    onEvent(next) {
      sink = next;
    },
    windowLabel: () => host.windowLabel,
  });
  return host;
}
