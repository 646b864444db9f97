// Bringing documents into the knowledge base: files (text and PDF), web pages and browser bookmarks.
import { invoke, readFileBytes, type Bookmark } from '../host';
import { useKnowledgeStore } from './knowledgeStore';
import {
  htmlToText,
  isTextualContentType,
  looksBinary,
  MAX_FILE_BYTES,
  MAX_FILE_CHARS,
  MAX_WEB_CHARS,
} from './knowledgeText';
import { errorText } from '../foundation/errorText';

type Translate = (key: string) => string;

export interface ImportOutcome {
  uploaded: number;
  failures: string[];
  // Documents that were read but could not be stored, with the reason.
  notStored: string[];
}

export function lastPathComponent(path: string): string {
  const name = path.split(/[\\/]/).pop() ?? '';
  return name === '' ? path : name;
}

async function store(filename: string, content: string, t: Translate, outcome: ImportOutcome): Promise<boolean> {
  const doc = { id: crypto.randomUUID(), filename, content, pinned: false, createdAt: new Date().toISOString() };
  try {
    await useKnowledgeStore.getState().addDocument(doc);
    return true;
  } catch (error) {
    // Not stored: not shown as if it were.
    useKnowledgeStore.getState().removeDocument(doc.id);
    outcome.notStored.push(t('knowledge.notStored').replace('${name}', filename).replace('${error}', errorText(error)));
    return false;
  }
}

export async function pickAndImportFiles(t: Translate): Promise<ImportOutcome | null> {
  let chosen: string | string[] | null;
  try {
    chosen = await invoke('plugin:dialog|open', {
      options: {
        multiple: true,
        filters: [{ name: 'Documents', extensions: ['txt', 'md', 'json', 'csv', 'log', 'pdf'] }],
      },
    });
  } catch (error) {
    console.warn('File dialog failed:', error);
    return null;
  }
  if (chosen === null) return null;
  const paths = (Array.isArray(chosen) ? chosen : [chosen]).filter((p): p is string => typeof p === 'string');
  if (paths.length === 0) return null;
  return importFiles(paths, t);
}

export async function importFiles(paths: readonly string[], t: Translate): Promise<ImportOutcome> {
  const outcome: ImportOutcome = { uploaded: 0, failures: [], notStored: [] };
  for (const path of paths) {
    const name = lastPathComponent(path);
    const fail = (key: string) => outcome.failures.push(`${name}: ${t(key)}`);
    try {
      let text: string;
      if (name.toLowerCase().endsWith('.pdf')) {
        // Base64 over the bridge: a list of numbers costs many times the file's size in passing.
        const bytes = await readFileBytes(path);
        const { extractTextFromPdf } = await import('./pdfExtract');
        text = await extractTextFromPdf(bytes);
        if (text.trim() === '') {
          fail('knowledge.pdfNoText');
          continue;
        }
      } else {
        // A text file too large for the character limit is refused before it is read. A PDF's text is
        // bounded by its extraction, and its file only by what the host reads.
        const info = await invoke('fs_get_info', { path });
        if (info.size > MAX_FILE_BYTES) {
          console.warn(`[knowledge] File too large: ${name} (${info.size} bytes)`);
          fail('knowledge.fileTooLarge');
          continue;
        }
        text = await invoke('read_file_content', { path });
        if (looksBinary(text)) {
          console.warn(`[knowledge] Binary file rejected: ${name}`);
          fail('knowledge.fileReadError');
          continue;
        }
      }
      if (text.length > MAX_FILE_CHARS) {
        console.warn(`[knowledge] File too large: ${name} (${text.length} chars)`);
        fail('knowledge.fileTooLarge');
        continue;
      }
      if (await store(name, text, t, outcome)) outcome.uploaded += 1;
    } catch (error) {
      console.warn('Failed to read file:', path, error);
      fail('knowledge.fileReadError');
    }
  }
  return outcome;
}

export function outcomeMessage(outcome: ImportOutcome, t: Translate): string {
  const lines: string[] = [];
  if (outcome.failures.length > 0) {
    if (outcome.uploaded > 0) {
      lines.push(
        t('knowledge.uploadPartial')
          .replace('{ok}', String(outcome.uploaded))
          .replace('{fail}', String(outcome.failures.length)),
      );
    }
    lines.push(...outcome.failures);
  }
  lines.push(...outcome.notStored);
  return lines.join('\n');
}

// Gives the message to show ('' when none).
export async function importUrl(address: string, t: Translate): Promise<{ message: string; added: boolean }> {
  try {
    const response = await invoke('fetch_public_url', { url: address });
    if (response.status >= 400) return { message: t('knowledge.fetchError'), added: false };
    const type = Object.entries(response.headers).find(([k]) => k.toLowerCase() === 'content-type')?.[1];
    if (!isTextualContentType(type)) return { message: t('knowledge.nonTextualResponse'), added: false };
    const text = htmlToText(response.body);
    if (text.trim() === '') return { message: t('knowledge.emptyResponse'), added: false };
    const outcome: ImportOutcome = { uploaded: 0, failures: [], notStored: [] };
    if (!(await store(address, text.slice(0, MAX_WEB_CHARS), t, outcome))) {
      return { message: outcome.notStored.join('\n'), added: false };
    }
    return { message: text.length > MAX_WEB_CHARS ? t('knowledge.contentTruncated') : '', added: true };
  } catch (error) {
    return { message: `${t('knowledge.fetchError')}: ${errorText(error)}`, added: false };
  }
}

export const loadBookmarks = (): Promise<Bookmark[]> => invoke('read_browser_bookmarks');

export function filterBookmarks(list: readonly Bookmark[], search: string): Bookmark[] {
  if (search.trim() === '') return [...list];
  const q = search.toLowerCase();
  return list.filter((b) => [b.title, b.url, b.folder].some((f) => f.toLowerCase().includes(q)));
}

export async function openInBrowser(url: string): Promise<void> {
  try {
    await invoke('open_external_url', { url });
  } catch (error) {
    console.warn('Failed to open URL in browser:', error);
  }
}
