import { describe, expect, it } from 'vitest';
import {
  BlockCutter,
  chunkInline,
  IncrementalParser,
  PlainCutter,
  plainPieces,
  parseSegments,
  readToolCall,
  splitDisplayMath,
  splitInline,
  splitLines,
  textBlocks,
  type Inline,
  type Segment,
} from './markdown';

const text = (t: string): Segment => ({ kind: 'text', text: t });
const code = (lang: string | null, body: string): Segment => ({ kind: 'code', lang, body });

describe('fenced blocks', () => {
  it.each<[string, string, Segment[]]>([
    ['plain text', 'hello', [text('hello')]],
    ['unclosed fence stays text with its backticks', 'a\n```py\nx = 1', [text('a\n```py\nx = 1')]],
    ['labelled block', 'a\n```python\nx = 1\n```\nb', [text('a\n'), code('python', 'x = 1'), text('\nb')]],
    ['no info string, no label', '```\nx\n```', [code(null, 'x')]],
    ['one-line fence: info is the text, body empty', '```abc```', [code('abc', '')]],
    [
      'closing run inside a line, scan goes on',
      '```js\nf()```tail```\nz\n```',
      [code('js', 'f()'), text('tail'), code(null, 'z')],
    ],
    ['trailing white space of the body dropped, leading kept', '```\n  x  \n\n```', [code(null, '  x')]],
    ['info string trimmed', '```  rust  \nfn\n```', [code('rust', 'fn')]],
    ['tool fence', '```tool:web_search\n{}\n```', [{ kind: 'tool', info: 'tool:web_search', body: '{}' }]],
    [
      'tool error fence',
      '```tool:web_search:error\n{}\n```',
      [{ kind: 'tool', info: 'tool:web_search:error', body: '{}' }],
    ],
    ['empty stretches make no segment', '```a```' + '```b```', [code('a', ''), code('b', '')]],
  ])('%s', (_name, input, expected) => {
    expect(parseSegments(input)).toEqual(expected);
  });
});

describe('text inside a segment', () => {
  it('display formulas: $$ tried first, leftmost wins, across lines', () => {
    expect(splitDisplayMath('a $$x$$ b \\[y\n\\] c')).toEqual([
      { kind: 'prose', text: 'a ' },
      { kind: 'math', source: 'x' },
      { kind: 'prose', text: ' b ' },
      { kind: 'math', source: 'y\n' },
      { kind: 'prose', text: ' c' },
    ]);
    expect(splitDisplayMath('\\[ $$a$$ \\]')).toEqual([{ kind: 'math', source: ' $$a$$ ' }]);
    expect(splitDisplayMath('$$$$')).toEqual([{ kind: 'prose', text: '$$$$' }]);
  });

  it.each<[string, string, ReturnType<typeof splitLines>]>([
    ['closing ## dropped', '## Title ##', [{ kind: 'heading', level: 2, text: 'Title' }]],
    ['# right after a word dropped', '# C#', [{ kind: 'heading', level: 1, text: 'C' }]],
    ['no space after #', '#word', [{ kind: 'plain', text: '#word' }]],
    ['seven #', '####### x', [{ kind: 'plain', text: '####### x' }]],
    ['six #', '###### x', [{ kind: 'heading', level: 6, text: 'x' }]],
    [
      'plain lines joined around a heading',
      'a\nb\n# H\nc',
      [
        { kind: 'plain', text: 'a\nb' },
        { kind: 'heading', level: 1, text: 'H' },
        { kind: 'plain', text: 'c' },
      ],
    ],
  ])('headings: %s', (_name, input, expected) => {
    expect(splitLines(input)).toEqual(expected);
  });

  it('bold holds no "*" and spans lines; inline formulas', () => {
    expect(splitInline('a **b\nc** d')).toEqual([
      { kind: 'text', text: 'a ' },
      { kind: 'bold', text: 'b\nc' },
      { kind: 'text', text: ' d' },
    ]);
    expect(splitInline('**a*b**')).toEqual([{ kind: 'text', text: '**a*b**' }]);
    expect(splitInline('x \\(a+b\\) y')).toEqual([
      { kind: 'text', text: 'x ' },
      { kind: 'math', source: 'a+b' },
      { kind: 'text', text: ' y' },
    ]);
  });
});

describe('tool calls', () => {
  const args80 = { q: 'x'.repeat(72) }; // {"q":"…"} is 8 characters around the value
  it.each<[string, string, string, Partial<ReturnType<typeof readToolCall>>]>([
    ['error block', 'tool:web_search:error', '{}', { error: true, name: 'web_search', summary: '' }],
    [
      'plain block',
      'tool:web_search',
      '{"args":{"q":"a"}}',
      { error: false, name: 'web_search', summary: '{"q":"a"}' },
    ],
    ['80 characters whole', 'tool:t', JSON.stringify({ args: args80 }), { summary: JSON.stringify(args80) }],
    [
      '81 characters cut',
      'tool:t',
      JSON.stringify({ args: { q: 'x'.repeat(73) } }),
      { summary: `${JSON.stringify({ q: 'x'.repeat(73) }).slice(0, 77)}…` },
    ],
    ['not JSON', 'tool:t', 'oops {', { readable: false, summary: '' }],
    ['falsy args', 'tool:t', '{"args":0}', { summary: '' }],
  ])('%s', (_name, info, body, expected) => {
    expect(JSON.stringify(args80)).toHaveLength(80);
    expect(readToolCall(info, body)).toMatchObject(expected);
  });
});

describe('streaming', () => {
  const sample = [
    '# Result\n\nHere is **the code**:\n\n```python\nprint("a ``` b")\n```\n',
    'and a formula $$\\int_0^1 x\\,dx$$ plus \\(a^2\\).\n',
    '```tool:web_search:error\n{"args":{"q":"x"}}\n```',
    '```one-liner``` then ```` four ticks ```` and an unclosed ```js\nconst x = 1;\n',
    '\\[ y \\] done ``',
  ].join('');

  it('every prefix, fed in order, parses as the whole prefix does', () => {
    const parser = new IncrementalParser();
    for (let n = 0; n <= sample.length; n += 1) {
      const prefix = sample.slice(0, n);
      expect(parser.parse(prefix), `prefix of ${n}`).toEqual(parseSegments(prefix));
    }
  });

  it('a text that does not extend the last one parses from scratch; settled blocks keep their objects', () => {
    const parser = new IncrementalParser();
    const first = parser.parse('```a\nx\n```b');
    expect(parser.parse('```a\nx\n```bc')[0]).toBe(first[0]);
    expect(parser.parse('zz')).toEqual([text('zz')]);
    expect(parser.parse('')).toEqual([]);
  });
});

describe('plain runs cut into blocks', () => {
  const shown = (pieces: Inline[]) => pieces.map((p) => (p.kind === 'math' ? `\\(${p.source}\\)` : p.text)).join('');
  const cut = (input: string, chunk: number) => chunkInline(splitInline(input), chunk).map(shown);

  it.each<[string, string, number, string[]]>([
    ['short text stays whole', 'a\nb', 100, ['a\nb']],
    ['cut at the line feed after the size is reached, which is dropped', 'abc\nde\nfgh\ni', 3, ['abc', 'de\nfgh', 'i']],
    ['a blank line stays with the next block', 'abc\n\n\nd', 1, ['abc', '\n\nd']],
    ['leading line feeds are never a cut', '\n\nabc', 1, ['\n\nabc']],
    ['a trailing line feed ends the last block', 'abc\n', 1, ['abc']],
    ['no cut after bold that ends in a line feed', '**ab\n**\ncd\nx', 1, ['ab\n\ncd', 'x']],
    ['a cut right after bold or a formula', '**ab**\ncd\n\\(x\\)\ne', 1, ['ab', 'cd', '\\(x\\)', 'e']],
    ['a line longer than the size is not cut', 'x'.repeat(50), 10, ['x'.repeat(50)]],
  ])('%s', (_name, input, chunk, expected) => {
    expect(cut(input, chunk)).toEqual(expected);
  });

  // A paragraph without line feeds would otherwise be one block of any size, laid out whole as it grows.
  it.each<[string, string, number, number, string[]]>([
    [
      'a run without a line feed is cut after a blank at the longest',
      'aa bb cc dd ee',
      2,
      6,
      ['aa bb ', 'cc dd ', 'ee'],
    ],
    ['a run without a blank is cut at the longest', 'x'.repeat(13), 2, 6, ['xxxxxx', 'xxxxxx', 'x']],
    ['a line feed cut comes first, then the run after it', 'aa\nbb cc dd', 2, 6, ['aa', 'bb cc ', 'dd']],
    ['bold counts toward the longest', '**abcd** ef gh', 1, 6, ['abcd ', 'ef gh']],
  ])('%s', (_name, input, chunk, longest, expected) => {
    const blocks = chunkInline(splitInline(input), chunk, longest).map(shown);
    expect(blocks).toEqual(expected);
    for (const b of blocks) expect(b.length).toBeLessThanOrEqual(longest);
  });

  it('a long paragraph that grows keeps all but its last block as they were', () => {
    const sample = 'word '.repeat(40);
    let before: string[] = [];
    for (let n = 0; n <= sample.length; n += 1) {
      const texts = chunkInline(splitInline(sample.slice(0, n)), 10, 25).map(shown);
      expect(texts.join(''), `prefix of ${n}`).toBe(sample.slice(0, n));
      expect(texts.slice(0, before.length - 1), `prefix of ${n}`).toEqual(before.slice(0, -1));
      before = texts;
    }
  });

  // Every prefix of a run: the blocks put back together with the dropped line feeds give the run's
  // text, and every cut follows a shown character other than a line feed, so no line is lost or added.
  it('blocks give back the run and are cut only after a shown character', () => {
    const sample =
      'One **bold\nline** and \\(a\nb\\) end.\n\nSecond paragraph\nwith lines\n\n\n# not a heading here\n  indented\n';
    for (const chunk of [1, 4, 12, 40]) {
      for (let n = 0; n <= sample.length; n += 1) {
        const prefix = sample.slice(0, n);
        const blocks = chunkInline(splitInline(prefix), chunk);
        const texts = blocks.map(shown);
        const whole = shown(splitInline(prefix));
        // A trailing line feed that was cut at is not shown either (a block's last line feed adds no line).
        expect([texts.join('\n'), `${texts.join('\n')}\n`], `${chunk}/${n}`).toContain(whole);
        for (const t of texts.slice(0, -1)) expect(t.endsWith('\n') || t === '').toBe(false);
      }
    }
  });

  it('while a text without open markup grows, all but its last block stay as they were', () => {
    const sample = 'First line of text\nsecond **bold** line\n\nthird \\(x\\) line\nfourth\n';
    let before: string[] = [];
    for (let n = 0; n <= sample.length; n += 1) {
      const texts = chunkInline(splitInline(sample.slice(0, n)), 8).map(shown);
      const settled = (t: string[]) => t.slice(0, -1).filter((b) => !/\*\*[^*]*$|\\\([^)]*$/.test(b));
      expect(texts.slice(0, settled(before).length), `prefix of ${n}`).toEqual(settled(before));
      before = texts;
    }
  });

  it('a text segment: formulas, headings and cut plain runs in order', () => {
    expect(textBlocks('ab\ncd\n# H\nef $$x$$ g', 1)).toEqual([
      { kind: 'plain', pieces: [{ kind: 'text', text: 'ab' }] },
      { kind: 'plain', pieces: [{ kind: 'text', text: 'cd' }] },
      { kind: 'heading', level: 1, text: 'H' },
      { kind: 'plain', pieces: [{ kind: 'text', text: 'ef ' }] },
      { kind: 'math', source: 'x' },
      { kind: 'plain', pieces: [{ kind: 'text', text: ' g' }] },
    ]);
  });
});

describe('the blocks of a growing text', () => {
  // Headings after closed and open formulas, bold and inline maths across lines and across a heading, a
  // formula just before a heading, blank lines, a heading at the very start and a text that starts over.
  const samples = [
    '\n# Start\nplain **bold\nacross** and \\(a\nb\\)\n## Two\n$$x$$\n# After math\ntext $$open\n# Not settled\nmore$$ end\n### Three\n\n\n#### Four\nword word word word word word\n# Last',
    'one **open bold\n# H1\nstill** \\[y\n# H2\n\\] done\n#nospace\n####### seven\n# H3 ##\n' +
      'long run '.repeat(12) +
      '\n# H4',
  ];
  it.each(samples.map((sample, i) => [i, sample]))(
    'sample %i: every prefix fed in order gives what cutting it whole gives',
    (_i, sample) => {
      const cutter = new BlockCutter(6, 20);
      for (let n = 0; n <= sample.length; n += 1) {
        const prefix = sample.slice(0, n);
        expect(cutter.blocks(prefix), `prefix of ${n}`).toEqual(textBlocks(prefix, 6, 20));
      }
      expect(cutter.blocks('# other\ntext')).toEqual(textBlocks('# other\ntext', 6, 20));
    },
  );

  it('the blocks before a settled heading keep their objects', () => {
    const cutter = new BlockCutter(6, 20);
    const first = cutter.blocks('para one\n# H\nabc\n# G\nx');
    const next = cutter.blocks('para one\n# H\nabc\n# G\nxyz');
    expect(next.slice(0, 3)).toEqual(first.slice(0, 3));
    next.slice(0, 3).forEach((block, i) => expect(block).toBe(first[i]));
  });
});

describe('a message shown plain', () => {
  it.each<[string, string, number, string[]]>([
    ['cut before a line feed once the size is reached', 'abcd\nef\ngh\n\nij', 2, ['abcd', 'ef', 'gh', '\nij']],
    ['a long line is cut after a blank', 'aa bb cc dd', 2, ['aa ', 'bb ', 'cc ', 'dd']],
    ['a long line without a blank is cut at twice the size', 'abcdefghij', 2, ['abcd', 'efgh', 'ij']],
  ])('%s', (_name, input, size, expected) => {
    expect(plainPieces(input, size).pieces).toEqual(expected);
  });

  // Pieces put back together (a dropped line feed where a piece ends before one) give the text, and
  // going on from the last piece of a shorter text gives what cutting the whole text gives.
  it('pieces give back the text, and cutting on from a shorter text agrees with cutting it whole', () => {
    const sample =
      'first line\nsecond line that runs on and on\n\n\nthird\n' + 'word '.repeat(30) + 'x'.repeat(40) + '\nend\n';
    for (const size of [3, 8, 20]) {
      const cutter = new PlainCutter(size);
      for (let n = 0; n <= sample.length; n += 1) {
        const text = sample.slice(0, n);
        const whole = plainPieces(text, size);
        let joined = '';
        whole.pieces.forEach((p, i) => {
          if (i > 0) joined += whole.starts[i] === whole.starts[i - 1] + whole.pieces[i - 1].length ? '' : '\n';
          joined += p;
        });
        expect(joined, `${size}/${n}`).toBe(text);
        expect(cutter.cut(text), `${size}/${n}`).toEqual(whole.pieces);
      }
    }
  });
});
