// The lab's public interface: its seeder (run by the database set-up) and its
// store (reset at logout).
export { seedLabTestDefinitions } from './seed';
export { useLabStore } from './labStore';
