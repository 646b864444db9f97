import { describe, expect, it } from 'vitest';
import { buildPinnedContent, htmlToText, isTextualContentType, looksBinary } from './knowledgeText';

const doc = (filename: string, content: string, pinned = true) => ({
  id: filename,
  filename,
  content,
  pinned,
  createdAt: '2026-01-01T00:00:00Z',
});

describe('pinned context', () => {
  it.each<[string, ReturnType<typeof doc>[], (text: string) => void]>([
    ['nothing pinned', [doc('a', 'x', false)], (text) => expect(text).toBe('')],
    [
      'two small documents, in order',
      [doc('a', 'one'), doc('b', 'two', true)],
      (text) => expect(text).toBe('[a]\none\n\n---\n\n[b]\ntwo'),
    ],
    ['unpinned skipped', [doc('a', 'one'), doc('z', 'no', false)], (text) => expect(text).toBe('[a]\none')],
    [
      'one too large document is cut with a note',
      [doc('big', 'x'.repeat(250_000)), doc('next', 'y')],
      (text) => {
        const cut = 200_000 - '[big]\n'.length - 40;
        expect(text).toContain(`[big]\n${'x'.repeat(cut)}\n[…truncated at ${cut.toLocaleString()} characters]`);
        expect(text.endsWith('[Pinned knowledge truncated — remaining 2 document(s) omitted entirely.]')).toBe(true);
      },
    ],
    [
      'no room left for the next header',
      [doc('a', 'x'.repeat(200_000 - 4 - 7 - 10)), doc('b', 'y'), doc('c', 'z')],
      (text) =>
        expect(
          text.endsWith('2 more document(s) did not fit within the 200,000-character pinned-context limit.]'),
        ).toBe(true),
    ],
  ])('%s', (_name, docs, check) => {
    check(buildPinnedContent(docs));
  });
});

describe('text checks', () => {
  it.each([
    ['', false],
    ['plain\ttext\r\nwith\fbreaks\v', false],
    [`${'a'.repeat(99)}\u0001`, false],
    [`${'a'.repeat(98)}\u0001\u0002`, true],
    [`${'a'.repeat(199)}\ufffd`, false],
    [`${'a'.repeat(198)}\ufffd\ufffd`, true],
  ])('looksBinary(%j) is %s', (text, binary) => {
    expect(looksBinary(text)).toBe(binary);
  });

  it.each([
    [undefined, true],
    ['', true],
    ['Text/HTML; charset=utf-8', true],
    ['application/json', true],
    ['application/xhtml+xml', true],
    ['image/png', false],
    ['application/octet-stream', false],
  ])('content type %j textual: %s', (type, textual) => {
    expect(isTextualContentType(type)).toBe(textual);
  });

  it('htmlToText drops scripts and styles, flattens tags and decodes four entities in order', () => {
    expect(
      htmlToText('<html><SCRIPT>x<1</script><style>p{}</style><p>a&nbsp;b</p>\n<div>&amp;lt; &lt;b&gt;</div></html>'),
    ).toBe('a b < <b>');
  });
});
