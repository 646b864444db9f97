// One ordered chain of database writes per window. The chat starts its writes without waiting for them,
// but the messages table refers to the conversations table: a message written before its conversation
// would be dropped by the foreign key. Queueing every write in call order rules that out.

let tail: Promise<unknown> = Promise.resolve();

// Runs `write` after every write queued before it, whatever their outcome; the returned promise
// settles with this write's own outcome.
export function queueWrite<T>(write: () => Promise<T>): Promise<T> {
  const run = tail.then(write, write);
  tail = run.catch(() => undefined);
  return run;
}

// Settles when every write queued so far has settled.
export function writesSettled(): Promise<void> {
  return tail.then(() => undefined);
}

// Runs a read once every write queued so far has settled, without holding up the writes queued after it.
export function afterWrites<T>(read: () => Promise<T>): Promise<T> {
  return tail.then(read, read);
}
