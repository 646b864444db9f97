// Pure rules of the knowledge base: the pinned context, text checks and HTML flattening.
import type { KnowledgeDoc } from '../foundation/persistence';

export const PINNED_LIMIT = 200_000;
export const MAX_FILE_CHARS = 5_242_880;
// No text within the character limit takes more than three bytes per UTF-16 unit in UTF-8.
export const MAX_FILE_BYTES = 3 * MAX_FILE_CHARS;
export const MAX_WEB_CHARS = 50_000;
const SEPARATOR = '\n\n---\n\n';

export const estimateTokens = (text: string): number => Math.max(1, Math.ceil(text.length / 4));
export const isWebDocument = (filename: string): boolean => /^https?:\/\//i.test(filename);

export function buildPinnedContent(documents: readonly KnowledgeDoc[]): string {
  const pinned = documents.filter((d) => d.pinned);
  const parts: string[] = [];
  let used = 0;
  for (let i = 0; i < pinned.length; i += 1) {
    const doc = pinned[i];
    const header = `[${doc.filename}]\n`;
    const room = PINNED_LIMIT - used - (parts.length > 0 ? SEPARATOR.length : 0);
    const left = pinned.length - i;
    if (room <= header.length + 20) {
      parts.push(
        `[Pinned knowledge truncated — ${left} more document(s) did not fit within the ${PINNED_LIMIT.toLocaleString()}-character pinned-context limit.]`,
      );
      break;
    }
    if (header.length + doc.content.length <= room) {
      parts.push(header + doc.content);
      used += header.length + doc.content.length + (parts.length > 1 ? SEPARATOR.length : 0);
      continue;
    }
    const cut = Math.max(0, room - header.length - 40);
    parts.push(`${header}${doc.content.slice(0, cut)}\n[…truncated at ${cut.toLocaleString()} characters]`);
    parts.push(`[Pinned knowledge truncated — remaining ${left} document(s) omitted entirely.]`);
    break;
  }
  return parts.join(SEPARATOR);
}

export function isTextualContentType(type: string | null | undefined): boolean {
  if (!type) return true;
  const t = type.toLowerCase();
  return (
    t.startsWith('text/') ||
    t.includes('application/xhtml') ||
    t.includes('application/json') ||
    t.includes('application/xml')
  );
}

export function looksBinary(text: string): boolean {
  if (text === '') return false;
  let control = 0;
  let replacement = 0;
  for (let i = 0; i < text.length; i += 1) {
    const c = text.charCodeAt(i);
    if (c <= 0x08 || (c >= 0x0e && c <= 0x1f)) control += 1;
    else if (c === 0xfffd) replacement += 1;
  }
  return control > text.length * 0.01 || replacement > text.length * 0.005;
}

export function htmlToText(html: string): string {
  return html
    .replace(/<script[\s\S]*?<\/script>/gi, '')
    .replace(/<style[\s\S]*?<\/style>/gi, '')
    .replace(/<[^>]*>/g, ' ')
    .replace(/&nbsp;/g, ' ')
    .replace(/&amp;/g, '&')
    .replace(/&lt;/g, '<')
    .replace(/&gt;/g, '>')
    .replace(/\s+/g, ' ')
    .trim();
}
