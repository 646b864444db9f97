// How calls reach the host. In the program, a script of the host's own (in an isolated world of the
// main frame) relays DOM events to the host and back; tests install a fake transport instead.

export interface Transport {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  emit(event: string, payload: unknown): void;
  // Registers the one sink for events from the host and other pages.
  onEvent(sink: (event: string, payload: unknown) => void): void;
  windowLabel(): string;
}

const REQUEST = 'corvina:ipc';
const REPLY = 'corvina:ipc-reply';
const EVENT = 'corvina:ipc-event';
const LABEL_REQUEST = 'corvina:label-request';
const LABEL = 'corvina:label';

type Reply = { id: number; ok?: unknown; err?: string };

// The real transport. Every message crosses as a JSON text; nothing is evaluated.
export function domTransport(doc: Document = document): Transport {
  let nextId = 1;
  const pending = new Map<number, { resolve: (v: unknown) => void; reject: (e: unknown) => void }>();
  doc.addEventListener(REPLY, (e) => {
    const reply = JSON.parse((e as CustomEvent<string>).detail) as Reply;
    const call = pending.get(reply.id);
    if (!call) return;
    pending.delete(reply.id);
    if ('err' in reply) call.reject(reply.err);
    else call.resolve(reply.ok ?? null);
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
      doc.addEventListener(EVENT, (e) => {
        const { event, payload } = JSON.parse((e as CustomEvent<string>).detail) as { event: string; payload: unknown };
        sink(event, payload);
      });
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
