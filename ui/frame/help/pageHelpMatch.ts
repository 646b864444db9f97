// Which page-help entry explains a path: patterns of "/"-separated segments, ":name" matching any one.
import type { PageHelpEntry } from './pageHelpTypes';

const segments = (text: string) => text.split('/').filter((s) => s !== '');

export function routePatternMatches(pattern: string, path: string): boolean {
  const want = segments(pattern);
  const have = segments(path);
  if (want.length !== have.length) return false;
  return want.every((segment, i) => segment.startsWith(':') || segment === have[i]);
}

// The matching entry with the most fixed segments; among equals the earliest.
export function matchHelpRouteIn(entries: readonly PageHelpEntry[], path: string): PageHelpEntry | null {
  let best: PageHelpEntry | null = null;
  let bestScore = -1;
  for (const entry of entries) {
    if (!routePatternMatches(entry.route, path)) continue;
    const score = segments(entry.route).filter((s) => !s.startsWith(':')).length;
    if (score > bestScore) {
      best = entry;
      bestScore = score;
    }
  }
  return best;
}

export type BodyBlock = { kind: 'list'; items: string[] } | { kind: 'paragraph'; text: string };

// A section body as runs of bullet items ("• " after optional blanks) and paragraph lines.
export function parseHelpBody(text: string): BodyBlock[] {
  const blocks: BodyBlock[] = [];
  const lines: string[][] = [];
  for (const line of text.split('\n')) {
    const trimmed = line.trimStart();
    const last = blocks[blocks.length - 1];
    if (trimmed.startsWith('• ')) {
      const item = trimmed.slice(2);
      if (last?.kind === 'list') last.items.push(item);
      else blocks.push({ kind: 'list', items: [item] });
    } else if (last?.kind === 'paragraph') {
      lines[lines.length - 1].push(line);
      last.text = lines[lines.length - 1].join('\n');
    } else {
      lines.push([line]);
      blocks.push({ kind: 'paragraph', text: line });
    }
  }
  return blocks;
}
