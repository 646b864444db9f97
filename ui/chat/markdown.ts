// The small Markdown dialect of chat messages, as data: fenced blocks (code or tool calls), display
// formulas, headings, bold and inline formulas. Everything else stays text; nothing here produces HTML,
// so a model's answer can only ever reach the page as text nodes and the few elements the views build.

export type Segment =
  | { kind: 'text'; text: string }
  | { kind: 'code'; lang: string | null; body: string }
  | { kind: 'tool'; info: string; body: string };

const FENCE = '```';

interface ScanResult {
  // Segments that no later text can change: everything up to the end of the last closed block.
  stable: Segment[];
  // Where the unsettled tail starts (just after the last closed block).
  resume: number;
  tail: Segment[];
}

function blockOf(info: string, body: string): Segment {
  const label = info.trim();
  const trimmedBody = body.replace(/\s+$/, '');
  if (label.startsWith('tool:')) return { kind: 'tool', info: label, body: trimmedBody };
  return { kind: 'code', lang: label === '' ? null : label, body: trimmedBody };
}

// Scans `text` from `from` on. A block is settled once its closing run is seen: its opener's closing run
// is the first run after it, so appending text can never change it.
function scan(text: string, from: number): ScanResult {
  const stable: Segment[] = [];
  let pos = from;
  let resume = from;
  for (;;) {
    const open = text.indexOf(FENCE, pos);
    if (open < 0) break;
    const afterOpen = open + FENCE.length;
    const close = text.indexOf(FENCE, afterOpen);
    if (close < 0) break;
    if (open > pos) stable.push({ kind: 'text', text: text.slice(pos, open) });
    const lineEnd = text.indexOf('\n', afterOpen);
    let info: string;
    let body: string;
    if (lineEnd >= 0 && lineEnd < close) {
      info = text.slice(afterOpen, lineEnd);
      body = text.slice(lineEnd + 1, close);
    } else {
      // Opened and closed on one line: all of it is the info string.
      info = text.slice(afterOpen, close);
      body = '';
    }
    stable.push(blockOf(info, body));
    pos = close + FENCE.length;
    resume = pos;
  }
  const tail: Segment[] = pos < text.length ? [{ kind: 'text', text: text.slice(pos) }] : [];
  return { stable, resume, tail };
}

export function parseSegments(text: string): Segment[] {
  const { stable, tail } = scan(text, 0);
  return stable.concat(tail);
}

// Parses a text that grows at its end (a streamed answer) without going over the settled part again:
// only the stretch after the last closed block is scanned anew. Any other change parses from scratch.
export class IncrementalParser {
  private text = '';
  private stable: Segment[] = [];
  private resume = 0;
  private segments: Segment[] = [];

  parse(text: string): Segment[] {
    if (text === this.text && (text !== '' || this.segments.length === 0)) return this.segments;
    if (!text.startsWith(this.text)) {
      this.stable = [];
      this.resume = 0;
    }
    const result = scan(text, this.resume);
    if (result.stable.length > 0) this.stable = this.stable.concat(result.stable);
    this.resume = result.resume;
    this.text = text;
    // A settled prefix keeps its segment objects, so the views of finished blocks need no new render.
    this.segments = this.stable.concat(result.tail);
    return this.segments;
  }
}

// Inside a text segment: display formulas and the rest.
export type TextPart = { kind: 'math'; source: string } | { kind: 'prose'; text: string };

export function splitDisplayMath(text: string): TextPart[] {
  const parts: TextPart[] = [];
  let pos = 0;
  let last = 0;
  // Once a closer is known to be absent further on, its opener is not tried again (keeps hostile texts
  // full of unmatched openers linear).
  let dollarsLeft = true;
  let bracketsLeft = true;
  while (pos < text.length) {
    // Nothing can start before the next opener.
    const dollars = dollarsLeft ? text.indexOf('$$', pos) : -1;
    const brackets = bracketsLeft ? text.indexOf('\\[', pos) : -1;
    if (dollars < 0 && brackets < 0) break;
    pos = dollars < 0 ? brackets : brackets < 0 ? dollars : Math.min(dollars, brackets);
    let match: { end: number; source: string } | null = null;
    if (dollarsLeft && text.startsWith('$$', pos)) {
      const end = text.indexOf('$$', pos + 3);
      if (end >= 0) match = { end: end + 2, source: text.slice(pos + 2, end) };
      else dollarsLeft = text.indexOf('$$', pos + 2) >= 0;
    }
    if (!match && bracketsLeft && text.startsWith('\\[', pos)) {
      const end = text.indexOf('\\]', pos + 3);
      if (end >= 0) match = { end: end + 2, source: text.slice(pos + 2, end) };
      else bracketsLeft = false;
    }
    if (match) {
      if (pos > last) parts.push({ kind: 'prose', text: text.slice(last, pos) });
      parts.push({ kind: 'math', source: match.source });
      pos = match.end;
      last = pos;
    } else {
      pos += 1;
    }
  }
  if (last < text.length) parts.push({ kind: 'prose', text: text.slice(last) });
  return parts;
}

export type Line = { kind: 'heading'; level: number; text: string } | { kind: 'plain'; text: string };

const HEADING = /^(#{1,6})\s+(.+)$/s;

export function splitLines(text: string): Line[] {
  const out: Line[] = [];
  let plain: string[] = [];
  const flush = () => {
    if (plain.length > 0) out.push({ kind: 'plain', text: plain.join('\n') });
    plain = [];
  };
  for (const line of text.split('\n')) {
    const m = HEADING.exec(line);
    if (m) {
      flush();
      out.push({ kind: 'heading', level: m[1].length, text: m[2].replace(/[\s#]+$/, '') });
    } else {
      plain.push(line);
    }
  }
  flush();
  return out;
}

export type Inline = { kind: 'text'; text: string } | { kind: 'bold'; text: string } | { kind: 'math'; source: string };

export function splitInline(text: string): Inline[] {
  const out: Inline[] = [];
  let pos = 0;
  let last = 0;
  let parensLeft = true;
  while (pos < text.length) {
    const stars = text.indexOf('**', pos);
    const parens = parensLeft ? text.indexOf('\\(', pos) : -1;
    if (stars < 0 && parens < 0) break;
    pos = stars < 0 ? parens : parens < 0 ? stars : Math.min(stars, parens);
    let match: Inline | null = null;
    let end = -1;
    if (text.startsWith('**', pos)) {
      let i = text.indexOf('*', pos + 2);
      if (i < 0) i = text.length;
      if (i > pos + 2 && text.startsWith('**', i)) {
        match = { kind: 'bold', text: text.slice(pos + 2, i) };
        end = i + 2;
      }
    } else if (parensLeft && text.startsWith('\\(', pos)) {
      const close = text.indexOf('\\)', pos + 3);
      if (close >= 0) {
        match = { kind: 'math', source: text.slice(pos + 2, close) };
        end = close + 2;
      } else parensLeft = false;
    }
    if (match) {
      if (pos > last) out.push({ kind: 'text', text: text.slice(last, pos) });
      out.push(match);
      pos = end;
      last = end;
    } else {
      pos += 1;
    }
  }
  if (last < text.length) out.push({ kind: 'text', text: text.slice(last) });
  return out;
}

// A text segment as the blocks it is drawn in: display formulas, headings, and the runs of plain lines
// between them cut into pieces of about `chunk` characters. A piece ends just before a line feed that
// follows a shown character other than a line feed; that line feed is dropped, since the next block
// starts on a new line anyway, and the pieces read and select exactly like the run they come from. A
// growing answer thus changes only its last piece, and only that piece is laid out again.
export type Block =
  | { kind: 'math'; source: string }
  | { kind: 'heading'; level: number; text: string }
  | { kind: 'plain'; pieces: Inline[] };

export const CHUNK_CHARS = 2_000;
// Characters a block may reach without a line feed before it is cut after a blank (anywhere when there
// is none): a paragraph of tens of thousands of characters is otherwise laid out whole on every step.
export const LONGEST_RUN = 4_000;

export function chunkInline(pieces: Inline[], chunk: number, longest = Infinity): Inline[][] {
  const out: Inline[][] = [];
  let current: Inline[] = [];
  let size = 0;
  let lastShown = '';
  const close = () => {
    out.push(current);
    current = [];
    size = 0;
  };
  for (const piece of pieces) {
    if (piece.kind !== 'text') {
      current.push(piece);
      size += piece.kind === 'bold' ? piece.text.length : piece.source.length;
      lastShown = piece.kind === 'bold' ? piece.text.slice(-1) : 'x';
      continue;
    }
    const text = piece.text;
    let from = 0;
    // Adds text[from, to) to the current block; the piece itself when it goes in whole.
    const take = (to: number) => {
      if (to <= from) return;
      current.push(from === 0 && to === text.length ? piece : { kind: 'text', text: text.slice(from, to) });
      size += to - from;
      lastShown = text[to - 1];
    };
    for (let at = text.indexOf('\n'); ; at = text.indexOf('\n', at + 1)) {
      const end = at < 0 ? text.length : at;
      while (size + (end - from) > longest) {
        if (size >= longest) {
          close();
          continue;
        }
        const limit = from + longest - size;
        const blank = text.lastIndexOf(' ', limit - 1);
        const cut = blank >= from && size + (blank + 1 - from) >= chunk ? blank + 1 : limit;
        take(cut);
        close();
        from = cut;
      }
      if (at < 0) break;
      const before = at > 0 ? text[at - 1] : lastShown;
      if (size + (at - from) < chunk || before === '' || before === '\n') continue;
      take(at);
      close();
      from = at + 1;
    }
    if (from < text.length) take(text.length);
    else if (from > 0) lastShown = '';
  }
  if (current.length > 0 || out.length === 0) out.push(current);
  return out;
}

export function textBlocks(text: string, chunk = CHUNK_CHARS, longest = LONGEST_RUN): Block[] {
  const blocks: Block[] = [];
  for (const part of splitDisplayMath(text)) {
    if (part.kind === 'math') {
      blocks.push(part);
      continue;
    }
    for (const line of splitLines(part.text)) {
      if (line.kind === 'heading') blocks.push(line);
      else
        for (const pieces of chunkInline(splitInline(line.text), chunk, longest))
          blocks.push({ kind: 'plain', pieces });
    }
  }
  return blocks;
}

// `textBlocks` for a text that grows at its end (a streamed answer): the blocks before the last heading
// that nothing later can change are kept, and only the text from that heading on is cut again. A heading
// line ends the plain run before it, so inline markup and cuts cannot reach across it; a display
// formula can, so the heading counts only when every formula opened before it is closed before it, and
// when a plain line (not a formula) stands just before it, as the whole text would have it.
export class BlockCutter {
  private text = '';
  // The blocks of text[0, settledEnd - 1]; text[settledEnd] starts a heading line.
  private settled: Block[] = [];
  private settledEnd = 0;
  private lastTried = -1;

  constructor(
    private readonly chunk = CHUNK_CHARS,
    private readonly longest = LONGEST_RUN,
  ) {}

  blocks(text: string): Block[] {
    if (!text.startsWith(this.text)) {
      this.settled = [];
      this.settledEnd = 0;
      this.lastTried = -1;
    }
    this.text = text;
    const at = text.lastIndexOf('\n#');
    const lineEnd = at < 0 ? -1 : text.indexOf('\n', at + 1);
    // A line that is not a heading yet may become one as it grows; the text before a heading never changes.
    if (
      at + 1 > this.settledEnd &&
      at !== this.lastTried &&
      HEADING.test(text.slice(at + 1, lineEnd < 0 ? text.length : lineEnd))
    ) {
      this.lastTried = at;
      const before = splitDisplayMath(text.slice(this.settledEnd, at));
      const closed = before.every((part) => part.kind === 'math' || !/\$\$|\\\[/.test(part.text));
      if (before.at(-1)?.kind === 'prose' && closed) {
        this.settled = this.settled.concat(this.cut(text.slice(this.settledEnd, at)));
        this.settledEnd = at + 1;
      }
    }
    return this.settled.concat(this.cut(text.slice(this.settledEnd)));
  }

  private cut(text: string): Block[] {
    return textBlocks(text, this.chunk, this.longest);
  }
}

// A copy of `piece` that does not hold on to the text it was cut from. A streamed answer is a new
// string at every step; pieces cut from it and kept (a finished block keeps its text) would otherwise
// keep every one of those strings alive, megabytes each for a long answer.
const own = (piece: string) => `\n${piece}`.slice(1);

// A text shown plain, in pieces: like `chunkInline`, a piece ends before a line feed once it holds at
// least `size` characters (that line feed is dropped); a piece that would pass twice `size` without one
// is cut after a blank where there is one, so that no block grows without bound. Cutting goes on from
// `from`, the start of a piece of an earlier, shorter text; `starts` says where each piece begins.
export function plainPieces(text: string, size: number, from = 0): { pieces: string[]; starts: number[] } {
  const pieces: string[] = [];
  const starts: number[] = [];
  let start = from;
  for (;;) {
    starts.push(start);
    let end = -1;
    let next = -1;
    for (
      let at = text.indexOf('\n', start + size);
      at >= 0 && at <= start + 2 * size;
      at = text.indexOf('\n', at + 1)
    ) {
      if (text[at - 1] !== '\n') {
        end = at;
        next = at + 1;
        break;
      }
    }
    if (end < 0 && text.length - start > 2 * size) {
      const blank = text.lastIndexOf(' ', start + 2 * size - 1);
      end = next = blank >= start + size ? blank + 1 : start + 2 * size;
    }
    if (end < 0) {
      pieces.push(own(text.slice(start)));
      return { pieces, starts };
    }
    pieces.push(own(text.slice(start, end)));
    start = next;
  }
}

// `plainPieces` for a text that grows at its end: only its last piece is cut again.
export class PlainCutter {
  private text = '';
  private pieces: string[] = [];
  private starts: number[] = [];

  constructor(private readonly size: number) {}

  cut(text: string): string[] {
    const from = text.startsWith(this.text) ? Math.max(0, this.starts.length - 1) : 0;
    const next = plainPieces(text, this.size, from > 0 ? this.starts[from] : 0);
    this.pieces = this.pieces.slice(0, from).concat(next.pieces);
    this.starts = this.starts.slice(0, from).concat(next.starts);
    this.text = text;
    return this.pieces;
  }
}

// Two parses of the same text give equal but distinct pieces; a block whose pieces read the same needs
// no new render.
export function samePieces(a: Inline[], b: Inline[]): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  return a.every((p, i) => {
    const q = b[i];
    if (p.kind !== q.kind) return false;
    return p.kind === 'math' ? p.source === (q as typeof p).source : p.text === (q as typeof p).text;
  });
}

// Tool blocks: an error block, the tool's name, the parsed body and its one-line summary.
export interface ToolCall {
  error: boolean;
  name: string;
  readable: boolean;
  value: unknown;
  summary: string;
}

const truthy = (v: unknown): boolean => v !== undefined && v !== null && v !== false && v !== 0 && v !== '';

export function readToolCall(info: string, body: string): ToolCall {
  const error = info.endsWith(':error');
  let name = info.slice('tool:'.length);
  if (error) name = name.slice(0, -':error'.length);
  let value: unknown = null;
  let readable = true;
  try {
    value = JSON.parse(body);
  } catch {
    readable = false;
  }
  let summary = '';
  if (readable && value !== null && typeof value === 'object') {
    const args = (value as Record<string, unknown>).args;
    if (truthy(args)) {
      const compact = JSON.stringify(args) ?? '';
      summary = compact.length > 80 ? `${compact.slice(0, 77)}…` : compact;
    }
  }
  return { error, name, readable, value, summary };
}
