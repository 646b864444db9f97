import { expect, it } from 'vitest';
import { releaseNotesHeadline } from './releaseNotes';

it.each([
  ['# Corvina 1.54\n\n- Faster start-up\n- Fixes', 'Faster start-up'],
  ['## Notes\n*   Quick chat remembers size', 'Quick chat remembers size'],
  ['  plain first line  \nsecond', 'plain first line'],
  ['# only\n## headings', ''],
  ['', ''],
  ['\n\n   \n-\tTabbed item', 'Tabbed item'],
  ['#hash-only first\n -- double dash', '- double dash'],
])('%j → %j', (notes, headline) => {
  expect(releaseNotesHeadline(notes)).toBe(headline);
});
