// What the database set-up calls of the help centre: its seeder, a no-op until the help centre is
// built (it then turns this file into a re-export).
export async function seedHelpContent(): Promise<void> {}
