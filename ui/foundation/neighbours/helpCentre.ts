// What the database set-up calls of the help centre: its seeder. The help centre's seeder reads the
// database through the set-up itself, so the page provides it at start instead of this file importing
// it (which would close an import cycle); without one, seeding does nothing.
let seeder: () => Promise<void> = async () => {};

export function provideHelpSeeder(seed: () => Promise<void>): void {
  seeder = seed;
}

export async function seedHelpContent(): Promise<void> {
  await seeder();
}
