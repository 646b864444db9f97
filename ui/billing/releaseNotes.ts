// The one line of the release notes that the update banner shows.
export function releaseNotesHeadline(notes: string): string {
  const lines = notes
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '');
  const first = lines.find((line) => !line.startsWith('#'));
  return first === undefined ? '' : first.replace(/^[-*]\s*/, '');
}
