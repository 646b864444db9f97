// Renders a chat message's text: fenced code and tool blocks, display and inline TeX, headings and bold.
// Text always becomes text nodes; the only markup inserted as HTML is the TeX typesetter's own output.
import 'katex/dist/katex.min.css';
import { memo, useLayoutEffect, useMemo, useRef, useState } from 'react';
import {
  BlockCutter,
  IncrementalParser,
  PlainCutter,
  plainPieces,
  readToolCall,
  samePieces,
  splitInline,
  type Inline,
  type Segment,
} from './markdown';
import { useRetainedFlag } from './retainedFlags';
import { FORMULA_BUDGET } from './renderBudget';
import { sendForTypesetter, typeset, useTypesetterArrived } from './tex';

export function TexFormula({ source, display }: { source: string; display: boolean }) {
  const typesetter = useTypesetterArrived();
  const html = useMemo(
    () => (typesetter ? typeset(source, display) : sendForTypesetter()),
    [source, display, typesetter],
  );
  if (html === null) {
    const fallback = display ? `\\[${source}\\]` : `\\(${source}\\)`;
    if (display && source.length > FORMULA_BUDGET) return <LongSource text={fallback} />;
    return display ? (
      <pre className="my-2 overflow-x-auto font-mono text-sm">{fallback}</pre>
    ) : (
      <code className="font-mono text-sm">{fallback}</code>
    );
  }
  return display ? (
    <div className="my-2 overflow-x-auto" dangerouslySetInnerHTML={{ __html: html }} />
  ) : (
    <span dangerouslySetInnerHTML={{ __html: html }} />
  );
}

// The source of a display formula too long to typeset, wrapped and in pieces. On one line it would be
// measured whole (a tenth of a second for 60,000 characters in the web view) each time it is laid
// out; in pieces, those away from the visible area are not laid out at all.
function LongSource({ text }: { text: string }) {
  const pieces = useMemo(() => plainPieces(text, SOURCE_CHUNK_CHARS).pieces, [text]);
  return (
    <pre className="my-2 whitespace-pre-wrap font-mono text-sm [overflow-wrap:anywhere]">
      {pieces.map((piece, i) => (
        <span key={i} className={`block ${OFFSCREEN_SKIPPED}`}>
          {piece}
        </span>
      ))}
    </pre>
  );
}
const SOURCE_CHUNK_CHARS = 1_000;

function InlineText({ text }: { text: string }) {
  const pieces = splitInline(text);
  return (
    <>
      {pieces.map((piece, i) =>
        piece.kind === 'bold' ? (
          <strong key={i}>{piece.text}</strong>
        ) : piece.kind === 'math' ? (
          <TexFormula key={i} source={piece.source} display={false} />
        ) : (
          piece.text
        ),
      )}
    </>
  );
}

function inlineNode(piece: Inline): Node {
  if (piece.kind === 'text') return document.createTextNode(piece.text);
  if (piece.kind === 'bold') {
    const strong = document.createElement('strong');
    strong.textContent = piece.text;
    return strong;
  }
  const html = typeset(piece.source, false);
  if (html === null) {
    const code = document.createElement('code');
    code.className = 'font-mono text-sm';
    code.textContent = `\\(${piece.source}\\)`;
    return code;
  }
  const span = document.createElement('span');
  span.innerHTML = html;
  return span;
}

// A piece of a plain run, kept in the page by hand rather than by React: when the answer grows, its last
// text is extended in place (appendData), which lets the web view lay out only the lines that changed
// instead of the whole paragraph on every step of the typewriter.
const PlainBlock = memo(
  function PlainBlock({ pieces, contained }: { pieces: Inline[]; contained: boolean }) {
    const box = useRef<HTMLDivElement>(null);
    const typesetter = useTypesetterArrived();
    const shown = useRef<{ pieces: Inline[]; nodes: Node[]; typesetter: boolean }>({
      pieces: [],
      nodes: [],
      typesetter,
    });
    useLayoutEffect(() => {
      const el = box.current;
      if (!el) return;
      const { pieces: was, nodes } = shown.current;
      let kept = 0;
      // Formulas drawn as their source before the typesetter arrived are drawn again.
      const redraw = shown.current.typesetter !== typesetter;
      while (
        kept < was.length &&
        kept < pieces.length &&
        samePieces([was[kept]], [pieces[kept]]) &&
        !(redraw && pieces[kept].kind === 'math')
      )
        kept += 1;
      const grown = was[kept];
      const now = pieces[kept];
      if (grown?.kind === 'text' && now?.kind === 'text' && now.text.startsWith(grown.text)) {
        (nodes[kept] as Text).appendData(now.text.slice(grown.text.length));
        kept += 1;
      }
      for (let i = nodes.length - 1; i >= kept; i--) el.removeChild(nodes[i]);
      const next = nodes.slice(0, kept);
      for (let i = kept; i < pieces.length; i++) next.push(el.appendChild(inlineNode(pieces[i])));
      shown.current = { pieces, nodes: next, typesetter };
    }, [pieces, typesetter]);
    return <div ref={box} className={contained ? `whitespace-pre-wrap ${OFFSCREEN_SKIPPED}` : 'whitespace-pre-wrap'} />;
  },
  (a, b) => a.contained === b.contained && samePieces(a.pieces, b.pieces),
);

// Pieces away from the visible area are neither laid out nor painted.
const LONG_TEXT = 8_000;
const OFFSCREEN_SKIPPED = '[content-visibility:auto] [contain-intrinsic-size:auto_1000px_auto_300px]';

const HEADING_CLASS: Record<number, string> = {
  1: 'text-xl font-bold mt-3 mb-2',
  2: 'text-lg font-bold mt-2.5 mb-1.5',
  3: 'font-semibold mt-2 mb-1',
  4: 'font-semibold mt-1 mb-0.5',
  5: 'font-semibold',
  6: 'font-semibold',
};

const TextSegment = memo(function TextSegment({ text }: { text: string }) {
  // While an answer grows, only its text from the last settled heading on is cut again.
  const [cutter] = useState(() => new BlockCutter());
  const blocks = useMemo(() => cutter.blocks(text), [cutter, text]);
  const long = text.length > LONG_TEXT;
  return (
    <>
      {blocks.map((block, i) =>
        block.kind === 'math' ? (
          <TexFormula key={i} source={block.source} display />
        ) : block.kind === 'heading' ? (
          <div key={i} role="heading" aria-level={block.level} className={HEADING_CLASS[block.level]}>
            <InlineText text={block.text} />
          </div>
        ) : (
          // In a long text, finished plain pieces are skipped while off screen; the growing last piece
          // stays an ordinary block.
          <PlainBlock key={i} pieces={block.pieces} contained={long && i < blocks.length - 1} />
        ),
      )}
    </>
  );
});

// A message over the budget: its whole text, plain, in pieces cut at line feeds. While it grows, only
// its last piece is cut again.
export function PlainText({ text }: { text: string }) {
  const [cutter] = useState(() => new PlainCutter(PLAIN_CHUNK_CHARS));
  const pieces = useMemo(() => cutter.cut(text), [cutter, text]);
  return (
    <div className="markdown-view">
      {pieces.map((piece, i) => (
        <PlainBlock key={i} pieces={[{ kind: 'text', text: piece }]} contained={i < pieces.length - 1} />
      ))}
    </div>
  );
}
const PLAIN_CHUNK_CHARS = 8_000;

const CodeBlock = memo(function CodeBlock({ lang, body }: { lang: string | null; body: string }) {
  return (
    <div className="my-2 rounded-md border border-corvina-light-border dark:border-corvina-dark-border">
      {lang !== null && (
        <div className="border-b border-corvina-light-border dark:border-corvina-dark-border px-2 py-0.5 font-mono text-xs text-corvina-light-muted dark:text-corvina-dark-muted">
          {lang}
        </div>
      )}
      <pre className="overflow-x-auto p-2 font-mono text-sm">{body}</pre>
    </div>
  );
});

const pretty = (v: unknown): string => JSON.stringify(v ?? {}, null, 2);

export const ToolCallBlock = memo(function ToolCallBlock({
  info,
  body,
  retainAs = '',
}: {
  info: string;
  body: string;
  // Where the block's open state is kept while the message's bubble is away (see retainedFlags).
  retainAs?: string;
}) {
  const [open, setOpen] = useRetainedFlag(`tool:${retainAs}`);
  const call = useMemo(() => readToolCall(info, body), [info, body]);
  const raw = call.value;
  const shown = call.readable && raw !== null && raw !== false && raw !== 0 && raw !== '';
  const value = typeof raw === 'object' && raw !== null ? (raw as Record<string, unknown>) : null;
  const frame = call.error ? 'border-corvina-danger' : 'border-corvina-accent';
  return (
    <div className={`my-2 rounded-md border ${frame}`}>
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        className="flex w-full items-center gap-2 px-2 py-1 text-left text-xs"
      >
        <span className="uppercase text-corvina-light-muted dark:text-corvina-dark-muted">
          {call.error ? 'feilet' : 'verktøy'}
        </span>
        <span className="font-mono">{call.name}</span>
        {!open && call.summary !== '' && (
          <span className="min-w-0 flex-1 truncate font-mono text-corvina-light-muted dark:text-corvina-dark-muted">
            {call.summary}
          </span>
        )}
        <span className="ml-auto">{open ? '▼' : '▶'}</span>
      </button>
      {open &&
        (shown ? (
          <div className="border-t border-corvina-light-border dark:border-corvina-dark-border p-2 text-xs">
            <div className="font-semibold">Args</div>
            <pre className="overflow-x-auto font-mono">{pretty(value?.args)}</pre>
            <div className="mt-1 font-semibold">Output</div>
            <pre className="max-h-64 overflow-auto font-mono">
              {typeof value?.output === 'string' ? value.output : pretty(value?.output)}
            </pre>
          </div>
        ) : !call.readable ? (
          <pre className="overflow-x-auto border-t border-corvina-light-border dark:border-corvina-dark-border p-2 font-mono text-xs">
            {body}
          </pre>
        ) : null)}
    </div>
  );
});

function SegmentView({ segment, index }: { segment: Segment; index: number }) {
  if (segment.kind === 'code') return <CodeBlock lang={segment.lang} body={segment.body} />;
  if (segment.kind === 'tool')
    return <ToolCallBlock info={segment.info} body={segment.body} retainAs={String(index)} />;
  return <TextSegment text={segment.text} />;
}

export function MarkdownView({ text }: { text: string }) {
  // One parser per view: while an answer grows, only its unsettled end is scanned again.
  const [parser] = useState(() => new IncrementalParser());
  const segments = useMemo(() => parser.parse(text), [parser, text]);
  return (
    <div className="markdown-view">
      {segments.map((segment, i) => (
        <SegmentView key={i} segment={segment} index={i} />
      ))}
    </div>
  );
}
