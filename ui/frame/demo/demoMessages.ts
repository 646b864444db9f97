// The demo prompts: their order and categories. Labels and texts are dictionary entries
// (`demoMessages.<id>.label` and `.text`), so each language has its own wording.
export const DEMO_CATEGORIES = ['short', 'business', 'long', 'reasoning', 'recall', 'norwegian'] as const;
export type DemoCategory = (typeof DEMO_CATEGORIES)[number];

export const DEMO_MESSAGES: readonly { id: string; category: DemoCategory }[] = [
  { id: 'm01', category: 'short' },
  { id: 'm02', category: 'short' },
  { id: 'm03', category: 'short' },
  { id: 'm04', category: 'business' },
  { id: 'm05', category: 'business' },
  { id: 'm06', category: 'business' },
  { id: 'm07', category: 'business' },
  { id: 'm08', category: 'business' },
  { id: 'm09', category: 'long' },
  { id: 'm10', category: 'long' },
  { id: 'm11', category: 'long' },
  { id: 'm12', category: 'long' },
  { id: 'm13', category: 'reasoning' },
  { id: 'm14', category: 'reasoning' },
  { id: 'm15', category: 'reasoning' },
  { id: 'm16', category: 'recall' },
  { id: 'm17', category: 'recall' },
  { id: 'm18', category: 'norwegian' },
  { id: 'm19', category: 'norwegian' },
  { id: 'm20', category: 'norwegian' },
];

export const LONG_TEXT_LINES = 3;
export const LONG_TEXT_CHARS = 240;

export function tokenEstimate(text: string): number {
  return Math.max(1, Math.ceil(text.length / 4));
}

export function isLongText(text: string): boolean {
  return text.split('\n').length > LONG_TEXT_LINES || text.length > LONG_TEXT_CHARS;
}

// The collapsed preview of a long text: its first three lines, or, for a long text of one to three
// lines, its first 240 characters; then "…".
export function collapsedPreview(text: string): string {
  const lines = text.split('\n');
  if (lines.length > LONG_TEXT_LINES) return `${lines.slice(0, LONG_TEXT_LINES).join('\n')}…`;
  return `${text.slice(0, LONG_TEXT_CHARS).trimEnd()}…`;
}
