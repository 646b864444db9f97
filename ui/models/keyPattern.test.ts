import { compileKeyPattern } from './keyPattern';

// The same verdicts as the browser's engine on the kinds of pattern a catalogue sends.
const PATTERNS = [
  '^sk-ant-[A-Za-z0-9_-]{20,}$',
  '^sk-(proj-)?[A-Za-z0-9]{8,}',
  '^AIza[0-9A-Za-z\\-_]{35}$',
  '^(xai|grok)-\\w+',
  'gsk_[a-z]+|^cvk-',
  '[^a-z]{3}',
  '^a{2,3}b?$',
  '\\bkey\\b',
  '^(?:ab|cd)+.$',
  '^(?<name>x+)y*$',
  '^[\\d.]+$',
  '[]',
  '[^]x',
  '^\\x41\\u0042\\.$',
  'a.c',
];
const TEXTS = [
  'sk-ant-abcdefghijklmnopqrstuvwxyz',
  'sk-proj-ABCDEFGH12',
  'sk-ant-short',
  'AIza' + 'a'.repeat(35),
  'xai-123',
  'grok-',
  'my gsk_abc',
  'cvk-1',
  'abc123DEF',
  'aa',
  'aaab',
  'a key here',
  'keys',
  'abcdx',
  'xxxyy',
  '1.2.3',
  'AB.',
  'a\nc',
  'abc',
  '',
];

describe('compileKeyPattern', () => {
  it.each(PATTERNS)('agrees with RegExp for %s', (source) => {
    const ours = compileKeyPattern(source);
    expect(ours).not.toBeNull();
    const theirs = new RegExp(source);
    for (const text of TEXTS) expect([text, ours!.test(text)]).toEqual([text, theirs.test(text)]);
  });

  it.each(['([', '(a)\\1', '(?=a)b', '(?<!a)b', '\\p{L}', 'a{2000}'])('refuses %s', (source) => {
    expect(compileKeyPattern(source)).toBeNull();
  });

  it('stays linear on patterns that make a backtracking engine explode', () => {
    const started = performance.now();
    expect(compileKeyPattern('^(a+)+$')!.test('a'.repeat(20_000) + 'b')).toBe(false);
    expect(compileKeyPattern('^(a|aa)*c$')!.test('a'.repeat(20_000))).toBe(false);
    expect(performance.now() - started).toBeLessThan(2000);
  });
});
