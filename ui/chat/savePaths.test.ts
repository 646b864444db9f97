import { describe, expect, it } from 'vitest';
import { answerFileName, answerFilePath, detectSaveIntent, extractPosixPaths, pastedRemainder } from './savePaths';

describe('extractPosixPaths', () => {
  it.each([
    ['a path at the start', '/home/ada/notes.txt is here', ['/home/ada/notes.txt']],
    ['after a blank, trailing full stop dropped', 'read /tmp/report.md.', ['/tmp/report.md']],
    ['inside double quotes', 'open "/srv/data/a b.txt"', ['/srv/data/a']],
    ['after a single quote', "take '/etc/hosts' please", ['/etc/hosts']],
    ['a final slash dropped', 'into /home/ada/out/ now', ['/home/ada/out']],
    ['a URL is never a path', 'see https://tamrik.no/docs/x and file:///etc/passwd', []],
    ['a slash inside a word is no path', 'and/or 1/2 km/h', []],
    ['too short after cleaning', 'at / and /a,', []],
    ['distinct, in order of appearance', '/b/x /a/y /b/x', ['/b/x', '/a/y']],
    ['stops at characters no path holds', '/tmp/a|b /tmp/c?d /tmp/e<f', ['/tmp/a', '/tmp/c', '/tmp/e']],
  ])('%s', (_name, text, expected) => {
    expect(extractPosixPaths(text)).toEqual(expected);
  });
});

describe('detectSaveIntent', () => {
  it.each([
    [
      'English verb and a folder',
      'Please save the answer to /home/ada/notes/',
      { path: '/home/ada/notes', verb: 'save' },
    ],
    [
      'Norwegian verb, file with a full stop after it',
      'Lagre svaret i /home/ada/svar.txt.',
      { path: '/home/ada/svar.txt', verb: 'Lagre' },
    ],
    ['the verb lag as a whole word', 'lag en fil /tmp/x.md', { path: '/tmp/x.md', verb: 'lag' }],
    ['a word that merely contains lag', 'jeg har lagt den i /tmp/x.md', null],
    ['the verb alone', 'save', null],
    ['a path without any verb', 'what is in /etc/hosts?', null],
    ['a URL with a verb is no target', 'save it to https://tamrik.no/upload', null],
    ['verb after the path', '/tmp/out.md: write it there', { path: '/tmp/out.md', verb: 'write' }],
  ])('%s', (_name, text, expected) => {
    expect(detectSaveIntent(text)).toEqual(expected);
  });
});

describe('answer files', () => {
  const when = new Date(2026, 0, 5, 7, 8, 9);
  it('names an answer by the local date and time', () => {
    expect(answerFileName(undefined, when)).toBe('corvina-svar-20260105-070809.md');
    expect(answerFileName('.txt', when)).toBe('corvina-svar-20260105-070809.txt');
  });
  it.each([
    ['a folder with a trailing slash', '/home/ada/out/', '/home/ada/out/corvina-svar-20260105-070809.md'],
    ['a last part without a dot is a folder', '/home/ada/out', '/home/ada/out/corvina-svar-20260105-070809.md'],
    ['a file is written as named', '/home/ada/svar.txt', '/home/ada/svar.txt'],
  ])('%s', (_name, target, expected) => {
    expect(answerFilePath(target, when)).toBe(expected);
  });
});

it('takes the read paths out of pasted text, quoted first, and collapses white space', () => {
  expect(pastedRemainder('"/tmp/a.txt"   please  summarise\n/tmp/a.txt /tmp/a.txt', ['/tmp/a.txt'])).toBe(
    'please summarise /tmp/a.txt',
  );
  expect(pastedRemainder('see  /tmp/missing.txt\tnow', [])).toBe('see /tmp/missing.txt now');
});
