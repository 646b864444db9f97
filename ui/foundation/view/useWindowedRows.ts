// A long list draws only the rows near the visible part of whatever scrolls it; spacers sized from the
// rows' measured (or, until first shown, estimated) heights stand in for the rest, so the scroll bar's
// size and place still reflect the whole list. Laying out and painting hundreds of rows costs the web
// view far more than the few that can be seen.
//
// The caller renders `parts` inside the element given `listRef` (which must have no vertical padding):
// a row part as its row, whose outermost element carries `data-row-key` with the row's key and no
// vertical margin, and a gap part as an empty element of the gap's height. A row holding the focus, or
// named in `keep`, is drawn wherever it is, so that scrolling it out of view loses neither the focus
// nor what was typed into it.
import { useCallback, useLayoutEffect, useRef, useState, type Dispatch, type SetStateAction } from 'react';

export type WindowPart = { row: number; key: string } | { gap: number; key: string };

export interface WindowedRowsOptions {
  count: number;
  keyOf: (index: number) => string;
  // Rows of one kind are about as tall as each other: an unseen row is taken to be as tall as the last
  // measured row of its kind, or `estimate(kind)` before any was measured.
  kindOf?: (index: number) => string;
  estimate: (kind: string) => number;
  // Shorter lists are drawn whole.
  from?: number;
  keep?: readonly string[];
  overscanPx?: number;
}

export interface WindowedRows {
  listRef: (element: HTMLElement | null) => void;
  parts: WindowPart[];
  windowed: boolean;
}

export const WINDOW_FROM = 60;
// A few rows past each edge of the view, so that a scroll of a few rows shows drawn rows at once.
const OVERSCAN_PX = 240;

// The first index whose row ends below `y`; `tops` holds each row's top and, last, the list's end.
export function rowAt(tops: readonly number[], y: number): number {
  let lo = 0;
  let hi = tops.length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (tops[mid + 1] <= y) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

// Calls `update` at once, then once a frame while `target` scrolls or `sized` (the window, when null)
// changes size; returns what stops it.
export function followScroller(
  target: HTMLElement | Window,
  sized: HTMLElement | null,
  update: () => void,
): () => void {
  update();
  let frame: number | null = null;
  const onScroll = () => {
    if (frame === null)
      frame = requestAnimationFrame(() => {
        frame = null;
        update();
      });
  };
  target.addEventListener('scroll', onScroll, { passive: true });
  const resize = sized && typeof ResizeObserver !== 'undefined' ? new ResizeObserver(onScroll) : null;
  if (sized) resize?.observe(sized);
  else window.addEventListener('resize', onScroll);
  return () => {
    target.removeEventListener('scroll', onScroll);
    resize?.disconnect();
    window.removeEventListener('resize', onScroll);
    if (frame !== null) cancelAnimationFrame(frame);
  };
}

// The nearest element that scrolls `element`, or null when the document does.
function scrollerOf(element: HTMLElement): HTMLElement | null {
  for (let at = element.parentElement; at; at = at.parentElement) {
    const overflow = getComputedStyle(at).overflowY;
    if (overflow === 'auto' || overflow === 'scroll') return at;
  }
  return null;
}

interface View {
  top: number;
  bottom: number;
}

// The visible stretch of the list, in the list's own coordinates.
function viewOf(list: HTMLElement, scroller: HTMLElement | null): View {
  const top = list.getBoundingClientRect().top;
  if (!scroller) return { top: -top, bottom: window.innerHeight - top };
  const box = scroller.getBoundingClientRect();
  const from = box.top + scroller.clientTop - top;
  return { top: from, bottom: from + scroller.clientHeight };
}

function rowKeyOf(node: Node | null, list: HTMLElement): string | null {
  for (
    let at = node instanceof Element ? node : (node?.parentElement ?? null);
    at && at !== list;
    at = at.parentElement
  )
    if (at instanceof HTMLElement && at.dataset.rowKey !== undefined && at.parentElement === list)
      return at.dataset.rowKey;
  return null;
}

// Follows `list`'s view within whatever scrolls it (while `windowed` holds) and the focus inside it;
// returns what stops it.
function followList(
  list: HTMLElement,
  scroller: { current: HTMLElement | null },
  windowed: { readonly current: boolean },
  setView: Dispatch<SetStateAction<View>>,
  setFocused: (key: string | null) => void,
): () => void {
  const box = scrollerOf(list);
  scroller.current = box;
  const target: HTMLElement | Window = box ?? window;
  const update = () => {
    if (!windowed.current) return;
    const now = viewOf(list, box);
    setView((old) => (Math.abs(now.top - old.top) < 1 && Math.abs(now.bottom - old.bottom) < 1 ? old : now));
  };
  const stop = followScroller(target, box, update);
  const onFocusIn = (e: FocusEvent) => setFocused(rowKeyOf(e.target as Node, list));
  const onFocusOut = (e: FocusEvent) => {
    if (!list.contains(e.relatedTarget as Node | null)) setFocused(null);
  };
  list.addEventListener('focusin', onFocusIn);
  list.addEventListener('focusout', onFocusOut);
  return () => {
    stop();
    list.removeEventListener('focusin', onFocusIn);
    list.removeEventListener('focusout', onFocusOut);
  };
}

export function useWindowedRows(options: WindowedRowsOptions): WindowedRows {
  const { count, keyOf, kindOf, estimate, from = WINDOW_FROM, keep = [], overscanPx = OVERSCAN_PX } = options;
  const [view, setView] = useState<View>({ top: 0, bottom: typeof window === 'undefined' ? 800 : window.innerHeight });
  const [focused, setFocused] = useState<string | null>(null);
  // Measured heights by row key and by kind, kept across renders and changed in place.
  const [heights] = useState(() => new Map<string, number>());
  const [kindHeights] = useState(() => new Map<string, number>());
  const [measures, remeasured] = useState(0);
  const scroller = useRef<HTMLElement | null>(null);
  const element = useRef<HTMLElement | null>(null);

  const windowed = count >= from;
  // A list drawn whole has no use for the view: it is taken once the list is windowed.
  const windowedNow = useRef(windowed);
  let parts: WindowPart[];
  if (!windowed) {
    parts = Array.from({ length: count }, (_, row) => ({ row, key: keyOf(row) }));
  } else {
    const tops = new Array<number>(count + 1);
    let y = 0;
    for (let i = 0; i < count; i++) {
      tops[i] = y;
      const kind = kindOf?.(i) ?? '';
      y += heights.get(keyOf(i)) ?? kindHeights.get(kind) ?? estimate(kind);
    }
    tops[count] = y;
    const first = rowAt(tops, Math.max(0, view.top - overscanPx));
    const last = count === 0 ? 0 : Math.min(count, rowAt(tops, view.bottom + overscanPx) + 1);
    const shown = new Set<number>();
    for (let i = first; i < last; i++) shown.add(i);
    const held = new Set(focused === null ? keep : [...keep, focused]);
    if (held.size > 0) for (let i = 0; i < count; i++) if (held.has(keyOf(i))) shown.add(i);
    parts = [];
    let end = 0;
    for (const row of [...shown].sort((a, b) => a - b)) {
      if (tops[row] > tops[end]) parts.push({ gap: tops[row] - tops[end], key: `gap-${end}` });
      parts.push({ row, key: keyOf(row) });
      end = row + 1;
    }
    if (tops[count] > tops[end]) parts.push({ gap: tops[count] - tops[end], key: `gap-${end}` });
  }

  useLayoutEffect(() => {
    windowedNow.current = windowed;
  }, [windowed]);

  // Rows just drawn replace their estimates with their real heights; what lies above the list may have
  // changed size too, moving the list within its scroller.
  useLayoutEffect(() => {
    const list = element.current;
    if (!list || !windowed) return;
    const rows = new Map<string, number>();
    for (const part of parts) if ('row' in part) rows.set(part.key, part.row);
    let changed = false;
    for (const child of list.children) {
      const key = child instanceof HTMLElement ? child.dataset.rowKey : undefined;
      const row = key === undefined ? undefined : rows.get(key);
      if (key === undefined || row === undefined) continue;
      const height = (child as HTMLElement).offsetHeight;
      const kind = kindOf?.(row) ?? '';
      // Drawn again only when a row is not as tall as it was taken to be.
      if (height !== (heights.get(key) ?? kindHeights.get(kind) ?? estimate(kind))) changed = true;
      heights.set(key, height);
      kindHeights.set(kind, height);
    }
    const now = viewOf(list, scroller.current);
    if (Math.abs(now.top - view.top) >= 1 || Math.abs(now.bottom - view.bottom) >= 1) setView(now);
    if (changed) remeasured((n) => n + 1);
  }, [windowed, view.top, view.bottom, parts, kindOf, estimate, kindHeights, heights, measures]);

  // The list is followed from the moment its element is attached, rather than from a state holding the
  // element: that state would draw every row again right after the first drawing, before the first frame.
  // The focus inside the list keeps its row drawn.
  const listRef = useCallback((list: HTMLElement | null) => {
    element.current = list;
    if (!list) return;
    const stop = followList(list, scroller, windowedNow, setView, setFocused);
    return () => {
      stop();
      element.current = null;
    };
  }, []);
  return { listRef, parts, windowed };
}
