// The one-line headline of an update's release notes: the first line that is not a heading, without
// its list marker.
export function releaseNotesHeadline(notes: string): string {
  for (const raw of notes.split('\n')) {
    const line = raw.trim();
    if (line === '' || line.startsWith('#')) continue;
    return line.replace(/^[-*]\s*/, '');
  }
  return '';
}
