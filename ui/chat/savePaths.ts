// The user's own words about files: a message that asks to save the answer under a path, paths pasted
// into the text box, and the names of answers written into a folder. Paths are absolute POSIX paths
// that begin at the start of the text or after white space or a quote, so a URL ("scheme://…") never
// counts as one. Pure: no store, no bridge.

export interface SaveIntent {
  path: string;
  verb: string;
}

const PATH = /(?<=^|[\s"'])\/[^\s"'<>|*?]*/g;
const SAVE_VERB =
  /(?<![\p{L}\p{N}_])(lagre|lag|skriv|save|write|put|legg|eksporter|export|opprett|create)(?![\p{L}\p{N}_])/iu;

export function cleanPath(match: string): string | null {
  let path = match.trim();
  if (path.startsWith('"') || path.startsWith("'")) path = path.slice(1);
  if (path.endsWith('"') || path.endsWith("'")) path = path.slice(0, -1);
  path = path.replace(/[.,;:!?]+$/, '');
  if (path.length > 3 && path.endsWith('/')) path = path.slice(0, -1);
  return path.length >= 3 ? path : null;
}

// The distinct cleaned paths of a text, in the order they first appear.
export function extractPosixPaths(text: string): string[] {
  const seen: string[] = [];
  for (const match of text.matchAll(PATH)) {
    const path = cleanPath(match[0]);
    if (path && !seen.includes(path)) seen.push(path);
  }
  return seen;
}

export function detectSaveIntent(text: string): SaveIntent | null {
  const trimmed = text.trim();
  if (trimmed.length < 6) return null;
  const verb = SAVE_VERB.exec(trimmed);
  if (!verb) return null;
  const [path] = extractPosixPaths(trimmed);
  return path ? { path, verb: verb[0] } : null;
}

const two = (n: number) => String(n).padStart(2, '0');

export function answerFileName(extension = 'md', now: Date = new Date()): string {
  const date = `${now.getFullYear()}${two(now.getMonth() + 1)}${two(now.getDate())}`;
  const time = `${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}`;
  return `corvina-svar-${date}-${time}.${extension.replace(/^\./, '')}`;
}

// The file a save target names: the target itself, or a new answer file when it names a folder
// (a trailing "/" or a last part without a ".").
export function answerFilePath(target: string, now: Date = new Date()): string {
  const lastPart = target.slice(target.lastIndexOf('/') + 1);
  const isFolder = target.endsWith('/') || !lastPart.includes('.');
  if (!isFolder) return target;
  return `${target.replace(/\/+$/, '')}/${answerFileName('md', now)}`;
}

// The attachment name of a pasted path: its last part, or the whole path when that is empty.
export function attachmentName(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1) || path;
}

// The pasted text once the paths read as files are taken out: the first quoted occurrence of each, then
// the first bare one, with white space collapsed.
export function pastedRemainder(text: string, readPaths: string[]): string {
  let rest = text;
  for (const path of readPaths) {
    rest = rest.replace(`"${path}"`, '');
    rest = rest.replace(path, '');
  }
  return rest.replace(/\s+/g, ' ').trim();
}
