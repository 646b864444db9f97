import { expect, it } from 'vitest';
import { releaseNotesHeadline } from './releaseNotes';

it.each([
  ['# Version 2\n\n- Faster start-up\n- Fixes', 'Faster start-up'],
  ['## A\n### B', ''],
  ['', ''],
  ['  \n*   Bold move  \n', 'Bold move'],
  ['Plain first line\n- second', 'Plain first line'],
  ['#Heading\r\n\r\n-x', 'x'],
])('%j gives %j', (notes, headline) => {
  expect(releaseNotesHeadline(notes)).toBe(headline);
});
