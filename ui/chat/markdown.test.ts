import { describe, expect, it } from 'vitest';
import {
  IncrementalParser,
  parseSegments,
  readToolCall,
  splitDisplayMath,
  splitInline,
  splitLines,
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
