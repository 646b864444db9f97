// The pinned knowledge that goes with every chat request as a second system message. The knowledge
// store registers its source here; until it does, nothing is pinned.
let source: () => string = () => '';

export function setPinnedContextSource(next: () => string): void {
  source = next;
}

export function getPinnedContext(): string {
  return source();
}
