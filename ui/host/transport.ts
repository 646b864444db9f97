// How calls reach the host. In the program, a script of the host's own (in an isolated world of the
// main frame) relays DOM events to the host and back; tests install a fake transport instead.

export interface Transport {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  emit(event: string, payload: unknown): void;
  // Registers the one sink for events from the host and other pages.
  onEvent(sink: (event: string, payload: unknown) => void): void;
  windowLabel(): string;
  // Whether anything answers the page's calls at all (absent: assumed so).
  reachable?(): boolean;
}

const REQUEST = 'corvina:ipc';
// Replies and events come back together: `detail` is a JSON array text of items, each either a reply
// `{id, ok}` / `{id, err}` or an event `{event, payload}`.
const MESSAGE = 'corvina:ipc-message';
const LABEL_REQUEST = 'corvina:label-request';
const LABEL = 'corvina:label';

type Item = { id?: number; ok?: unknown; err?: string; event?: string; payload?: unknown };

// The real transport. Every message crosses as a JSON text; nothing is evaluated.
export function domTransport(doc: Document = document): Transport {
  let nextId = 1;
  const pending = new Map<number, { resolve: (v: unknown) => void; reject: (e: unknown) => void }>();
  let eventSink: (event: string, payload: unknown) => void = () => {};
  doc.addEventListener(MESSAGE, (e) => {
    for (const item of JSON.parse((e as CustomEvent<string>).detail) as Item[]) {
      if (typeof item.event === 'string') {
        eventSink(item.event, item.payload ?? null);
        continue;
      }
      const call = pending.get(item.id ?? -1);
      if (!call) continue;
      pending.delete(item.id!);
      if ('err' in item) call.reject(item.err);
      else call.resolve(item.ok ?? null);
    }
  });
  const send = (message: object) => doc.dispatchEvent(new CustomEvent(REQUEST, { detail: JSON.stringify(message) }));
  return {
    invoke(cmd, args) {
      const id = nextId++;
      return new Promise((resolve, reject) => {
        pending.set(id, { resolve, reject });
        send({ kind: 'invoke', id, cmd, args });
      });
    },
    emit(event, payload) {
      send({ kind: 'emit', event, payload });
    },
    onEvent(sink) {
      eventSink = sink;
    },
    reachable() {
      // The relay answers the label request synchronously; a page outside the program has no relay.
      let answered = false;
      const take = () => (answered = true);
      doc.addEventListener(LABEL, take);
      doc.dispatchEvent(new CustomEvent(LABEL_REQUEST));
      doc.removeEventListener(LABEL, take);
      return answered;
    },
    windowLabel() {
      // The relay answers synchronously inside dispatchEvent.
      let label = 'main';
      const take = (e: Event) => {
        label = (e as CustomEvent<string>).detail;
      };
      doc.addEventListener(LABEL, take);
      doc.dispatchEvent(new CustomEvent(LABEL_REQUEST));
      doc.removeEventListener(LABEL, take);
      return label;
    },
  };
}
