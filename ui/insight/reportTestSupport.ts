// Test support of the PDF reports: the bundled fonts read from disk where the page would fetch them,
// and the text of a PDF as pdf.js extracts it, page by page.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { vi } from 'vitest';

const UI_ROOT = join(import.meta.dirname, '..');

// Answers the page's fetch of a bundled file (a path from the web root) with the file itself.
export function serveBundledFiles(): void {
  vi.stubGlobal('fetch', async (input: string | URL) => {
    const path = typeof input === 'string' ? input : input.pathname;
    try {
      return new Response(readFileSync(join(UI_ROOT, path.replace(/^\//, ''))));
    } catch {
      return new Response('missing', { status: 404 });
    }
  });
}

export async function pdfPageTexts(bytes: Uint8Array): Promise<string[]> {
  const { getDocument } = await import('pdfjs-dist/legacy/build/pdf.mjs');
  const doc = await getDocument({ data: bytes.slice(), isEvalSupported: false, useSystemFonts: false }).promise;
  try {
    const pages: string[] = [];
    for (let n = 1; n <= doc.numPages; n += 1) {
      const content = await (await doc.getPage(n)).getTextContent();
      pages.push(content.items.map((item) => ('str' in item ? item.str : '')).join('\n'));
    }
    return pages;
  } finally {
    await doc.destroy();
  }
}
