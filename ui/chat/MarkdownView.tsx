// Renders a chat message's text: fenced code and tool blocks, display and inline TeX, headings and bold.
// Text always becomes text nodes; the only markup inserted as HTML is the TeX typesetter's own output.
import 'katex/dist/katex.min.css';
import { memo, useMemo, useState } from 'react';
import { IncrementalParser, readToolCall, splitDisplayMath, splitInline, splitLines, type Segment } from './markdown';
import { useRetainedFlag } from './retainedFlags';
import { typeset } from './tex';

export function TexFormula({ source, display }: { source: string; display: boolean }) {
  const html = useMemo(() => typeset(source, display), [source, display]);
  if (html === null) {
    const fallback = display ? `\\[${source}\\]` : `\\(${source}\\)`;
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

const HEADING_CLASS: Record<number, string> = {
  1: 'text-xl font-bold mt-3 mb-2',
  2: 'text-lg font-bold mt-2.5 mb-1.5',
  3: 'font-semibold mt-2 mb-1',
  4: 'font-semibold mt-1 mb-0.5',
  5: 'font-semibold',
  6: 'font-semibold',
};

const TextSegment = memo(function TextSegment({ text }: { text: string }) {
  const parts = splitDisplayMath(text);
  return (
    <>
      {parts.map((part, i) =>
        part.kind === 'math' ? (
          <TexFormula key={i} source={part.source} display />
        ) : (
          splitLines(part.text).map((line, j) =>
            line.kind === 'heading' ? (
              <div key={`${i}.${j}`} role="heading" aria-level={line.level} className={HEADING_CLASS[line.level]}>
                <InlineText text={line.text} />
              </div>
            ) : (
              <span key={`${i}.${j}`} className="whitespace-pre-wrap">
                <InlineText text={line.text} />
              </span>
            ),
          )
        ),
      )}
    </>
  );
});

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

// A long answer is drawn in runs of segments. A run whose segments are unchanged is not rendered again
// while the answer grows, and a run away from the visible area is neither laid out nor painted; each
// run starts and ends at a block (a fence), so the runs' boxes change nothing in the text's flow.
const RUN = 16;

const SegmentRun = memo(
  function SegmentRun({ segments, from }: { segments: Segment[]; from: number }) {
    return (
      <div className="[content-visibility:auto] [contain-intrinsic-size:auto_1000px_auto_300px]">
        {segments.map((segment, i) => (
          <SegmentView key={from + i} segment={segment} index={from + i} />
        ))}
      </div>
    );
  },
  (a, b) =>
    a.from === b.from && a.segments.length === b.segments.length && a.segments.every((s, i) => s === b.segments[i]),
);

export function MarkdownView({ text }: { text: string }) {
  // One parser per view: while an answer grows, only its unsettled end is scanned again.
  const [parser] = useState(() => new IncrementalParser());
  const segments = useMemo(() => parser.parse(text), [parser, text]);
  if (segments.length > RUN) {
    const runs: Segment[][] = [];
    for (let from = 0; from < segments.length; from += RUN) runs.push(segments.slice(from, from + RUN));
    return (
      <div className="markdown-view">
        {runs.map((run, i) => (
          <SegmentRun key={i} segments={run} from={i * RUN} />
        ))}
      </div>
    );
  }
  return (
    <div className="markdown-view">
      {segments.map((segment, i) => (
        <SegmentView key={i} segment={segment} index={i} />
      ))}
    </div>
  );
}
