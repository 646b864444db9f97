// What the foundation and the frame use of the lab: its seeder (run by the database set-up) and its
// store (reset at logout).
export { seedLabTestDefinitions } from '../../lab/seed';
export { useLabStore } from '../../lab/labStore';
