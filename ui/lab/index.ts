// The lab's public interface: its store (reset at logout). Its seeder, run by the database set-up, is
// loaded from `seed.ts` only when the set-up asks for it.
export { useLabStore } from './labStore';
