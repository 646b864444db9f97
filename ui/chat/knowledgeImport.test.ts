import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openTestWindow, setUserId, type TestWindow } from '../foundation/testWindow';

let w: TestWindow;
const t = (key: string) => key;

beforeEach(async () => {
  w = await openTestWindow();
});
afterEach(() => {
  w.dispose();
  vi.doUnmock('./pdfExtract');
});

async function signedInWindow() {
  const { getDb } = await import('../foundation/db');
  await getDb();
  setUserId(w.sql, 'u1');
  const importer = await import('./knowledgeImport');
  const { useKnowledgeStore } = await import('./knowledgeStore');
  return { importer, store: useKnowledgeStore };
}

const storedRows = () => w.sql.connection().prepare('SELECT filename, content FROM knowledge_docs').all();

describe('web page import', () => {
  it.each<[string, { status: number; body: string; headers: Record<string, string> }, string, number]>([
    ['404', { status: 404, body: 'nope', headers: { 'content-type': 'text/html' } }, 'knowledge.fetchError', 0],
    [
      'an image',
      { status: 200, body: '\u0089PNG', headers: { 'Content-Type': 'image/png' } },
      'knowledge.nonTextualResponse',
      0,
    ],
    ['no type, HTML body', { status: 200, body: '<p>Hello <b>there</b></p>', headers: {} }, '', 1],
    [
      'no readable text',
      { status: 200, body: '<script>x()</script>', headers: { 'content-type': 'text/html' } },
      'knowledge.emptyResponse',
      0,
    ],
    [
      '60,000 characters',
      { status: 200, body: 'x'.repeat(60_000), headers: { 'content-type': 'text/plain' } },
      'knowledge.contentTruncated',
      1,
    ],
  ])('%s', async (_name, response, message, stored) => {
    const { importer, store } = await signedInWindow();
    w.host.handle('fetch_public_url', () => response);
    const result = await importer.importUrl('https://example.com/a', t);
    expect(result.message).toBe(message);
    expect(store.getState().documents).toHaveLength(stored);
    const rows = storedRows() as { filename: string; content: string }[];
    expect(rows).toHaveLength(stored);
    if (stored) expect(rows[0].content.length).toBeLessThanOrEqual(50_000);
  });

  it('a refused address gives the failure text', async () => {
    const { importer } = await signedInWindow();
    w.host.handle('fetch_public_url', () => {
      throw new Error('address not allowed');
    });
    expect((await importer.importUrl('http://10.0.0.1/', t)).message).toBe('knowledge.fetchError: address not allowed');
  });
});

describe('file import', () => {
  it("checks a text file's size before reading, rejects binary text and reports per file; a large PDF is read", async () => {
    const { importer, store } = await signedInWindow();
    const sizes: Record<string, number> = {
      '/d/ok.md': 10,
      '/d/huge.log': 3 * 5_242_880 + 1,
      '/d/bin.txt': 10,
      // Larger than any text file may be, within what the host reads of a PDF.
      '/d/scan.pdf': 18 * 1_048_576,
    };
    const read: string[] = [];
    w.host.handle('read_file_bytes', ({ path }) => {
      read.push(path);
      return 'JVBERi0=';
    });
    vi.doMock('./pdfExtract', () => ({ extractTextFromPdf: async () => 'the report' }));
    w.host.handle('fs_get_info', ({ path }) => ({
      path,
      exists: true,
      is_dir: false,
      is_file: true,
      size: sizes[path],
      modified: null,
      readonly: false,
    }));
    w.host.handle('read_file_content', ({ path }) => {
      read.push(path);
      return path.endsWith('bin.txt') ? '\u0000\u0001\u0002abc' : '# notes';
    });
    const outcome = await importer.importFiles(['/d/ok.md', '/d/huge.log', '/d/bin.txt', '/d/scan.pdf'], t);
    expect(read).toEqual(['/d/ok.md', '/d/bin.txt', '/d/scan.pdf']);
    expect(outcome.uploaded).toBe(2);
    expect(importer.outcomeMessage(outcome, t)).toBe(
      'knowledge.uploadPartial\nhuge.log: knowledge.fileTooLarge\nbin.txt: knowledge.fileReadError',
    );
    expect(store.getState().documents.map((d) => d.filename)).toEqual(['scan.pdf', 'ok.md']);
  });

  it('a document that cannot be stored is not listed, and the user is told so', async () => {
    const { importer, store } = await signedInWindow();
    w.host.handle('fs_get_info', ({ path }) => ({
      path,
      exists: true,
      is_dir: false,
      is_file: true,
      size: 5,
      modified: null,
      readonly: false,
    }));
    w.host.handle('read_file_content', () => 'hello');
    w.sql.failWhen = (call) => (call.query.includes('INSERT INTO knowledge_docs') ? 'disk full' : undefined);
    const { translate } = await import('../foundation/i18n');
    for (const [language, told] of [
      ['en', '“a.txt” could not be saved and was not added: disk full'],
      ['nb', '«a.txt» kunne ikke lagres og ble ikke lagt til: disk full'],
    ] as const) {
      const tr = (key: string) => translate(language, key);
      const outcome = await importer.importFiles(['/d/a.txt'], tr);
      expect(outcome.uploaded).toBe(0);
      expect(store.getState().documents).toEqual([]);
      expect(importer.outcomeMessage(outcome, tr)).toBe(told);
    }
  });
});
