import { jsPDF } from 'jspdf';
import { afterEach, expect, it } from 'vitest';
import { openPage, untilReady, type PageSession } from '../testing/pageHarness';

let session: PageSession | null = null;
afterEach(async () => {
  await session?.close();
  session = null;
});

function pdf(pages: number, text: (n: number) => string): number[] {
  const doc = new jsPDF();
  for (let n = 1; n <= pages; n += 1) {
    if (n > 1) doc.addPage();
    const line = text(n);
    if (line !== '') doc.text(line, 20, 20);
  }
  return Array.from(new Uint8Array(doc.output('arraybuffer')));
}

const FILES: Record<string, number[]> = {
  '/docs/long.pdf': pdf(301, (n) => `Page ${n} of the long report`),
  '/docs/blank.pdf': pdf(2, () => ''),
};

it('imports PDFs through the worker served from our origin: the page note for 301 pages, pdfNoText for a blank one', async () => {
  session = await openPage({
    path: '/knowledge',
    settings: { isConnectedToTamrik: true, welcomeCompleted: true },
    setup: (s) => {
      s.host.handle('plugin:dialog|open', () => ['/docs/long.pdf', '/docs/blank.pdf']);
      s.host.handle('fs_get_info', ({ path }) => ({
        path,
        exists: true,
        is_dir: false,
        is_file: true,
        size: FILES[path].length,
        modified: null,
        readonly: true,
      }));
      s.host.handle('read_file_bytes', ({ path }) => FILES[path]);
    },
  });
  const s = session;
  await untilReady(s);
  s.sql.connection().prepare("INSERT OR REPLACE INTO settings (key, value) VALUES ('USER_ID', 'u1')").run();
  await s.page.getByTestId('knowledge-view').waitFor();
  await s.page.getByRole('button', { name: 'Upload Document' }).click();
  await s.page.getByText('long.pdf').first().waitFor({ timeout: 30_000 });
  const alert = s.page.getByRole('alert');
  await expect.poll(() => alert.textContent(), { timeout: 30_000 }).toContain('blank.pdf: No text could be extracted');
  expect(await alert.textContent()).toContain('1 uploaded, 1 failed:');
  await expect.poll(() => s.sql.connection().prepare('SELECT 1 FROM knowledge_docs').all().length).toBe(1);
  const stored = s.sql.connection().prepare('SELECT content FROM knowledge_docs').get() as { content: string };
  expect(stored.content.startsWith('Page 1 of the long report\n\nPage 2 of the long report')).toBe(true);
  expect(stored.content).toContain('Page 300 of the long report');
  expect(stored.content).not.toContain('Page 301');
  expect(stored.content.endsWith('\n\n[Extraction truncated at 300 pages; source PDF has more.]')).toBe(true);
  expect(s.logs.some((line) => /pdf\.worker/.test(line) && /error/i.test(line))).toBe(false);
});
