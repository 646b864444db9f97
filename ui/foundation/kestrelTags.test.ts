import { describe, expect, it } from 'vitest';
import { stripKestrelTags, TagStripper } from './kestrelTags';

describe('stripKestrelTags', () => {
  it.each([
    ['a first tag line goes, the next line stays', '[CTX] compressed 3 turns\nHello there', 'Hello there'],
    ['blanks before the tag, four line feeds after', '  \t[MEMORY] 12 kB\n\n\n\nThe answer', 'The answer'],
    ['a tag inside a line stays', 'See [CTX] here\nok', 'See [CTX] here\nok'],
    ['a lower-case tag stays', '[ctx] lower\nok', '[ctx] lower\nok'],
    ['only tag lines give the empty text', '[FACTS] a\n[ROUTE] b\n[CACHE] c\n', ''],
    ['a last RECALL line without a line feed goes', 'Answer\n[RECALL] 2 items', 'Answer'],
    ['four line feeds become two', 'one\n\n\n\ntwo', 'one\n\ntwo'],
    ['a line after a carriage return counts as a line start', 'x\r[CTX] y\nz', 'x\rz'],
    ['other words in brackets stay', '[NOTE] keep\nok', '[NOTE] keep\nok'],
    ['extra text inside the brackets keeps the line', '[CTX 2] keep', '[CTX 2] keep'],
    ['white space of other kinds at the ends goes', '\u00a0 answer \u2029', 'answer'],
  ])('%s', (_name, input, expected) => {
    expect(stripKestrelTags(input)).toBe(expected);
  });
});

describe('cleaning a growing answer', () => {
  const sample = [
    '  \n[CTX] compressed\nHello,\n\n\n\nworld [CTX] inside\n',
    '\t[MEMORY] 12 kB\n\n\nx\r[ROUTE] after a return\nnext\u2028[CACHE] z\n',
    '[NOTE] keeps\n\n\n\n\n[RECALL] last line without a feed',
  ].join('');

  it('every prefix, fed in order, is cleaned as the whole prefix is; another text starts over', () => {
    const stripper = new TagStripper();
    for (let n = 0; n <= sample.length; n += 1) {
      const prefix = sample.slice(0, n);
      expect(stripper.strip(prefix), `prefix of ${n}`).toBe(stripKestrelTags(prefix));
    }
    expect(stripper.strip('[CTX] a\nb\n\n\n\nc')).toBe('b\n\nc');
    expect(stripper.strip('')).toBe('');
  });
});
