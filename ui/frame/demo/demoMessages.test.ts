import { describe, expect, it } from 'vitest';
import { translate } from '../../foundation/i18n';
import { collapsedPreview, DEMO_MESSAGES, isLongText, tokenEstimate } from './demoMessages';

describe('demo prompt helpers', () => {
  it.each([
    ['', 1],
    ['abc', 1],
    ['x'.repeat(76), 19],
    ['x'.repeat(77), 20],
  ])('estimates %j at %d tokens', (text, tokens) => {
    expect(tokenEstimate(text)).toBe(tokens);
  });

  it.each([
    ['one line of 240', 'x'.repeat(240), false],
    ['one line of 241', 'x'.repeat(241), true],
    ['four short lines', 'a\nb\nc\nd', true],
    ['three short lines', 'a\nb\nc', false],
  ])('%s is long: %s', (_name, text, long) => {
    expect(isLongText(text)).toBe(long);
  });

  it('previews the first three lines, or the first 240 characters of a long text of fewer lines', () => {
    expect(collapsedPreview('1\n2\n3\n4\n5')).toBe('1\n2\n3…');
    expect(collapsedPreview('y'.repeat(300))).toBe(`${'y'.repeat(240)}…`);
  });
});

describe('the prompts', () => {
  it('has a label and a text for each prompt in both languages', () => {
    for (const { id } of DEMO_MESSAGES) {
      for (const language of ['en', 'nb'] as const) {
        expect(translate(language, `demoMessages.${id}.label`)).not.toMatch(/^demoMessages\./);
        expect(translate(language, `demoMessages.${id}.text`)).not.toMatch(/^demoMessages\./);
      }
    }
  });

  it.each([
    ['en', 'm03', 76, 1],
    ['en', 'm07', null, 6],
    ['nb', 'm18', 240, 1],
  ] as const)('%s %s has the size its edge case needs', (language, id, chars, lines) => {
    const text = translate(language, `demoMessages.${id}.text`);
    if (chars !== null) expect(text.length).toBe(chars);
    expect(text.split('\n')).toHaveLength(lines);
  });

  // The long prompts quote documents of the sizes the compression demo is tuned for: within about a tenth.
  it.each([
    ['en', 'm09', 1832, 21],
    ['en', 'm10', 1342, 12],
    ['en', 'm11', 1468, 25],
    ['en', 'm12', 1218, 13],
    ['nb', 'm09', 1908, 21],
    ['nb', 'm10', 1333, 12],
    ['nb', 'm11', 1496, 25],
    ['nb', 'm12', 1293, 13],
  ] as const)('%s %s is about %d characters over %d lines', (language, id, chars, lines) => {
    const text = translate(language, `demoMessages.${id}.text`);
    expect(Math.abs(text.length - chars) / chars).toBeLessThanOrEqual(0.1);
    expect(Math.abs(text.split('\n').length - lines) / lines).toBeLessThanOrEqual(0.1);
  });
});
