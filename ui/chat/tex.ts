// TeX typesetting for chat messages. The source comes from a model or a user, so the typesetter runs
// untrusted: no \href/\url/\html* commands, and limits on macro expansion and sizes so a hostile \def
// cannot make it loop or draw something enormous. Results are remembered per source and mode.
import katex from 'katex';
import { FORMULA_BUDGET } from './renderBudget';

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

// Gives the typesetter's HTML, or null when it failed, produced nothing or the source is over budget.
export function typeset(source: string, display: boolean): string | null {
  if (source.length > FORMULA_BUDGET) return null;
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
