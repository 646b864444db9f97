import { startOutboxWorker } from './outbox';

// The foundation's part of every window's start: the outbox worker, which also opens (and on first
// run creates and migrates) the local database on its first pass.
export function startFoundation(): void {
  startOutboxWorker();
}
