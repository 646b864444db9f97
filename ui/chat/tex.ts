// TeX typesetting for chat messages. The source comes from a model or a user, so the typesetter runs
// untrusted: no \href/\url/\html* commands, and limits on macro expansion and sizes so a hostile \def
// cannot make it loop or draw something enormous. Results are remembered per source and mode.
import type Katex from 'katex';
import { useSyncExternalStore } from 'react';
import { FORMULA_BUDGET } from './renderBudget';

// The typesetter is two thirds of the chat screen's code and slow to start, and no message is open
// at the window's first frame: it is fetched and run after that frame (or at the first formula).
let katex: typeof Katex | null = null;
let loading: Promise<void> | null = null;
const waiting = new Set<() => void>();

export function loadTypesetter(): Promise<void> {
  return (loading ??= import('katex').then((module) => {
    katex = module.default;
    for (const notify of waiting) notify();
  }));
}

const subscribe = (notify: () => void) => {
  waiting.add(notify);
  return () => waiting.delete(notify);
};
const arrived = () => katex !== null;

// Nothing to show yet: the typesetter is on its way.
export function sendForTypesetter(): null {
  void loadTypesetter();
  return null;
}

// Whether the typesetter is there; a view that shows formulas draws them again when it arrives.
export function useTypesetterArrived(): boolean {
  return useSyncExternalStore(subscribe, arrived);
}

export const TEX_OPTIONS = {
  output: 'html',
  throwOnError: false,
  trust: false,
  strict: 'ignore',
  maxExpand: 500,
  maxSize: 20,
} as const;

const CACHE_LIMIT = 500;
const cache = new Map<string, string | null>();

// Gives the typesetter's HTML, or null when it failed, produced nothing, the source is over budget or
// the typesetter has not arrived yet (then it is sent for).
export function typeset(source: string, display: boolean): string | null {
  if (source.length > FORMULA_BUDGET) return null;
  if (!katex) return sendForTypesetter();
  const key = `${display ? 'D' : 'I'}${source}`;
  const known = cache.get(key);
  if (known !== undefined) return known;
  let html: string | null;
  try {
    html = katex.renderToString(source.trim(), { ...TEX_OPTIONS, displayMode: display }) || null;
  } catch {
    html = null;
  }
  if (cache.size >= CACHE_LIMIT) {
    const oldest = cache.keys().next().value;
    if (oldest !== undefined) cache.delete(oldest);
  }
  cache.set(key, html);
  return html;
}
