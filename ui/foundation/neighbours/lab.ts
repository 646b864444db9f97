// What the database set-up calls of the lab: its seeder, a no-op until the lab is built (it then
// turns this file into a re-export).
export async function seedLabTestDefinitions(): Promise<void> {}

// The lab's window state; nothing to reset until the lab is built.
export const useLabStore = { getState: () => ({ resetForLogout: (): void => {} }) };
