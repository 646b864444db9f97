// A regular-expression matcher whose running time grows linearly with the text, for the key patterns
// the catalogue sends. The browser's engine backtracks, so a pattern such as "(a+)+$" could hold the
// page for minutes; this one simulates all paths at once (a Pike machine) and never does.
//
// It understands the ECMAScript syntax key patterns use: literals, ".", classes with ranges and
// negation, the escapes \d \w \s \D \W \S \b \B and character escapes, "^" and "$", groups (capturing,
// non-capturing, named), alternation and the quantifiers * + ? {n} {n,} {n,m} with or without "?".
// Anything else (back-references, look-arounds, flags) gives null: such a pattern is not used.
// Only whether the pattern matches somewhere is answered; flags are none, as the catalogue's are.

type Node =
  | { kind: 'char'; test: (c: string) => boolean }
  | { kind: 'start' }
  | { kind: 'end' }
  | { kind: 'wordBoundary'; negate: boolean }
  | { kind: 'seq'; items: Node[] }
  | { kind: 'alt'; options: Node[] }
  | { kind: 'repeat'; node: Node; min: number; max: number };

type Inst =
  | { op: 'char'; test: (c: string) => boolean }
  | { op: 'split'; a: number; b: number }
  | { op: 'jmp'; to: number }
  | { op: 'assert'; at: 'start' | 'end' | 'boundary' | 'notBoundary' }
  | { op: 'match' };

const MAX_PROGRAM = 20_000;
const MAX_COUNT = 1_000;

class Unsupported extends Error {}

const isDigit = (c: string) => c >= '0' && c <= '9';
const isWord = (c: string) => /^[A-Za-z0-9_]$/.test(c);
const isSpace = (c: string) => /^\s$/.test(c);
const isLineEnd = (c: string) => c === '\n' || c === '\r' || c === '\u2028' || c === '\u2029';

function classEscape(letter: string): ((c: string) => boolean) | null {
  switch (letter) {
    case 'd':
      return isDigit;
    case 'D':
      return (c) => !isDigit(c);
    case 'w':
      return isWord;
    case 'W':
      return (c) => !isWord(c);
    case 's':
      return isSpace;
    case 'S':
      return (c) => !isSpace(c);
    default:
      return null;
  }
}

const CONTROL_ESCAPES: Record<string, string> = { n: '\n', r: '\r', t: '\t', v: '\v', f: '\f', '0': '\0' };

class Parser {
  private pos = 0;
  constructor(private readonly src: string) {}

  parse(): Node {
    const node = this.alternation();
    if (this.pos < this.src.length) throw new Unsupported('unbalanced');
    return node;
  }

  private peek(): string | undefined {
    return this.src[this.pos];
  }

  private alternation(): Node {
    const options = [this.sequence()];
    while (this.peek() === '|') {
      this.pos++;
      options.push(this.sequence());
    }
    return options.length === 1 ? options[0] : { kind: 'alt', options };
  }

  private sequence(): Node {
    const items: Node[] = [];
    while (this.pos < this.src.length && this.peek() !== '|' && this.peek() !== ')') {
      items.push(this.quantified(this.atom()));
    }
    return { kind: 'seq', items };
  }

  private quantified(node: Node): Node {
    const c = this.peek();
    let min: number;
    let max: number;
    if (c === '*') [min, max] = [0, Infinity];
    else if (c === '+') [min, max] = [1, Infinity];
    else if (c === '?') [min, max] = [0, 1];
    else if (c === '{') {
      const braced = /^\{(\d+)(,(\d*))?\}/.exec(this.src.slice(this.pos));
      if (!braced) throw new Unsupported('brace');
      min = Number(braced[1]);
      max = braced[2] === undefined ? min : braced[3] === '' ? Infinity : Number(braced[3]);
      if (min > MAX_COUNT || (max !== Infinity && max > MAX_COUNT) || max < min) throw new Unsupported('count');
      this.pos += braced[0].length - 1;
    } else return node;
    this.pos++;
    if (this.peek() === '?') this.pos++; // laziness changes which match, not whether one exists
    if (node.kind === 'start' || node.kind === 'end' || node.kind === 'wordBoundary') throw new Unsupported('q');
    return { kind: 'repeat', node, min, max };
  }

  private atom(): Node {
    const c = this.src[this.pos++];
    switch (c) {
      case '^':
        return { kind: 'start' };
      case '$':
        return { kind: 'end' };
      case '.':
        return { kind: 'char', test: (ch) => !isLineEnd(ch) };
      case '(': {
        if (this.src.startsWith('?:', this.pos)) this.pos += 2;
        else if (this.src.startsWith('?<', this.pos) && !/^\?<[=!]/.test(this.src.slice(this.pos))) {
          const close = this.src.indexOf('>', this.pos);
          if (close < 0) throw new Unsupported('name');
          this.pos = close + 1;
        } else if (this.peek() === '?') throw new Unsupported('look-around');
        const inner = this.alternation();
        if (this.src[this.pos++] !== ')') throw new Unsupported('group');
        return inner;
      }
      case '[':
        return this.charClass();
      case '\\':
        return this.escape();
      case '*':
      case '+':
      case '?':
      case '{':
      case ')':
        throw new Unsupported('quantifier without atom');
      default:
        return { kind: 'char', test: (ch) => ch === c };
    }
  }

  private escape(): Node {
    const letter = this.src[this.pos++];
    if (letter === undefined) throw new Unsupported('trailing backslash');
    const cls = classEscape(letter);
    if (cls) return { kind: 'char', test: cls };
    if (letter === 'b' || letter === 'B') return { kind: 'wordBoundary', negate: letter === 'B' };
    const literal = this.escapedLiteral(letter);
    return { kind: 'char', test: (ch) => ch === literal };
  }

  // A character escape, inside or outside a class.
  private escapedLiteral(letter: string): string {
    if (letter in CONTROL_ESCAPES) {
      if (letter === '0' && isDigit(this.peek() ?? '')) throw new Unsupported('octal');
      return CONTROL_ESCAPES[letter];
    }
    if (letter === 'x' || letter === 'u') {
      const hex = letter === 'x' ? /^[0-9A-Fa-f]{2}/ : /^[0-9A-Fa-f]{4}/;
      const m = hex.exec(this.src.slice(this.pos));
      if (!m) throw new Unsupported('hex');
      this.pos += m[0].length;
      return String.fromCharCode(parseInt(m[0], 16));
    }
    // Back-references, octal escapes and \c \k \p \P are left out; other letters stand for themselves.
    if (/[0-9ckpP]/.test(letter)) throw new Unsupported('escape');
    return letter;
  }

  private charClass(): Node {
    const negate = this.peek() === '^';
    if (negate) this.pos++;
    const tests: ((c: string) => boolean)[] = [];
    // As in ECMAScript, a "]" right after "[" ends the class ("[]" matches nothing, "[^]" anything).
    while (this.pos < this.src.length && this.peek() !== ']') {
      const low = this.classAtom();
      if (this.peek() === '-' && this.src[this.pos + 1] !== ']' && this.pos + 1 < this.src.length) {
        this.pos++;
        const high = this.classAtom();
        if (typeof low !== 'string' || typeof high !== 'string') throw new Unsupported('class range');
        if (low > high) throw new Unsupported('range order');
        tests.push((c) => c >= low && c <= high);
      } else tests.push(typeof low === 'string' ? (c) => c === low : low);
    }
    if (this.src[this.pos++] !== ']') throw new Unsupported('class');
    const inClass = (c: string) => tests.some((t) => t(c));
    return { kind: 'char', test: negate ? (c) => !inClass(c) : inClass };
  }

  private classAtom(): string | ((c: string) => boolean) {
    const c = this.src[this.pos++];
    if (c !== '\\') return c;
    const letter = this.src[this.pos++];
    if (letter === undefined) throw new Unsupported('trailing backslash');
    const cls = classEscape(letter);
    if (cls) return cls;
    if (letter === 'b') return '\b';
    if (letter === '-') return '-';
    return this.escapedLiteral(letter);
  }
}

function compile(node: Node): Inst[] {
  const prog: Inst[] = [];
  const emit = (inst: Inst) => {
    if (prog.length >= MAX_PROGRAM) throw new Unsupported('too large');
    prog.push(inst);
    return prog.length - 1;
  };
  const gen = (n: Node): void => {
    switch (n.kind) {
      case 'char':
        emit({ op: 'char', test: n.test });
        return;
      case 'start':
        emit({ op: 'assert', at: 'start' });
        return;
      case 'end':
        emit({ op: 'assert', at: 'end' });
        return;
      case 'wordBoundary':
        emit({ op: 'assert', at: n.negate ? 'notBoundary' : 'boundary' });
        return;
      case 'seq':
        n.items.forEach(gen);
        return;
      case 'alt': {
        const jumps: number[] = [];
        n.options.forEach((option, i) => {
          if (i < n.options.length - 1) {
            const split = emit({ op: 'split', a: 0, b: 0 });
            (prog[split] as { a: number }).a = prog.length;
            gen(option);
            jumps.push(emit({ op: 'jmp', to: 0 }));
            (prog[split] as { b: number }).b = prog.length;
          } else gen(option);
        });
        for (const j of jumps) (prog[j] as { to: number }).to = prog.length;
        return;
      }
      case 'repeat': {
        for (let i = 0; i < n.min; i++) gen(n.node);
        if (n.max === Infinity) {
          const split = emit({ op: 'split', a: 0, b: 0 });
          (prog[split] as { a: number }).a = prog.length;
          gen(n.node);
          emit({ op: 'jmp', to: split });
          (prog[split] as { b: number }).b = prog.length;
        } else {
          const splits: number[] = [];
          for (let i = n.min; i < n.max; i++) {
            const split = emit({ op: 'split', a: 0, b: 0 });
            splits.push(split);
            (prog[split] as { a: number }).a = prog.length;
            gen(n.node);
          }
          for (const s of splits) (prog[s] as { b: number }).b = prog.length;
        }
        return;
      }
    }
  };
  gen(node);
  emit({ op: 'match' });
  return prog;
}

export interface KeyPattern {
  test(text: string): boolean;
}

// Compiles a pattern, or gives null when it is not valid ECMAScript or uses what this matcher leaves out.
export function compileKeyPattern(source: string): KeyPattern | null {
  try {
    new RegExp(source); // the engine's own verdict on the syntax; never run against a text
    const prog = compile(new Parser(source).parse());
    return { test: (text) => runProgram(prog, text) };
  } catch {
    return null;
  }
}

function runProgram(prog: Inst[], text: string): boolean {
  const wordAt = (i: number) => i >= 0 && i < text.length && isWord(text[i]);
  let current: number[] = [];
  let next: number[] = [];
  const mark = new Int32Array(prog.length).fill(-1);

  // Follows jumps, splits and assertions from `pc` at position `i`; true when the match state is reached.
  const addThread = (list: number[], start: number, i: number, generation: number): boolean => {
    const stack = [start];
    while (stack.length > 0) {
      const pc = stack.pop()!;
      if (mark[pc] === generation) continue;
      mark[pc] = generation;
      const inst = prog[pc];
      switch (inst.op) {
        case 'match':
          return true;
        case 'jmp':
          stack.push(inst.to);
          break;
        case 'split':
          stack.push(inst.b, inst.a);
          break;
        case 'assert': {
          const ok =
            inst.at === 'start'
              ? i === 0
              : inst.at === 'end'
                ? i === text.length
                : (wordAt(i - 1) !== wordAt(i)) === (inst.at === 'boundary');
          if (ok) stack.push(pc + 1);
          break;
        }
        case 'char':
          list.push(pc);
          break;
      }
    }
    return false;
  };

  for (let i = 0; i <= text.length; i++) {
    // A new attempt starts at every position, as an unanchored search does.
    if (addThread(current, 0, i, i + 1)) return true;
    if (i === text.length) break;
    const c = text[i];
    for (const pc of current) {
      const inst = prog[pc] as { op: 'char'; test: (c: string) => boolean };
      if (inst.test(c) && addThread(next, pc + 1, i + 1, i + 2)) return true;
    }
    [current, next] = [next, []];
  }
  return false;
}
