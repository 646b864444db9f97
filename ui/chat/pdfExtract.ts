// Text of a PDF, parsed in a worker that our own origin serves (no script is fetched from elsewhere).
import { getDocument, GlobalWorkerOptions } from 'pdfjs-dist';
import workerUrl from 'pdfjs-dist/build/pdf.worker.min.mjs?url';

import { ensureStreamIteration } from './streamIteration';

GlobalWorkerOptions.workerSrc = workerUrl;
ensureStreamIteration();

export const MAX_PDF_PAGES = 300;
export const MAX_PDF_CHARS = 4_500_000;
const OPEN_TIMEOUT_MS = 30_000;

export async function extractTextFromPdf(bytes: Uint8Array): Promise<string> {
  const task = getDocument({ data: bytes, isEvalSupported: false });
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(
      () => reject(new Error('PDF parsing timed out — the PDF worker may be misconfigured.')),
      OPEN_TIMEOUT_MS,
    );
  });
  let doc;
  try {
    doc = await Promise.race([task.promise, timeout]);
  } catch (error) {
    void task.destroy();
    throw error;
  } finally {
    clearTimeout(timer);
  }
  try {
    const pages: string[] = [];
    let count = 0;
    let cut = false;
    const last = Math.min(doc.numPages, MAX_PDF_PAGES);
    for (let n = 1; n <= last; n += 1) {
      const page = await doc.getPage(n);
      try {
        const content = await page.getTextContent();
        const text = content.items
          .map((item) => ('str' in item ? item.str : ''))
          .join(' ')
          .replace(/\s+/g, ' ')
          .trim();
        if (text === '') continue;
        if (count + text.length > MAX_PDF_CHARS) {
          const room = Math.max(0, MAX_PDF_CHARS - count);
          if (room > 0) pages.push(text.slice(0, room));
          cut = true;
          break;
        }
        pages.push(text);
        count += text.length + 2;
      } finally {
        page.cleanup();
      }
    }
    let result = pages.join('\n\n');
    if (doc.numPages > MAX_PDF_PAGES) result += '\n\n[Extraction truncated at 300 pages; source PDF has more.]';
    else if (cut) result += `\n\n[Extraction truncated at ${MAX_PDF_CHARS.toLocaleString()} characters.]`;
    return result;
  } finally {
    void doc.destroy();
  }
}
