// WebKit's ReadableStream cannot be read with `for await` (no async iterator), and pdf.js reads a page's
// text that way; this gives the web view's streams the standard iterator where it is missing.
export function ensureStreamIteration(proto: object | undefined = globalThis.ReadableStream?.prototype): void {
  if (!proto || Symbol.asyncIterator in proto) return;
  async function* iterate(this: ReadableStream<unknown>) {
    const reader = this.getReader();
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done) return;
        yield value;
      }
    } finally {
      reader.releaseLock();
    }
  }
  Object.defineProperty(proto, Symbol.asyncIterator, { value: iterate, configurable: true, writable: true });
  if (!('values' in proto))
    Object.defineProperty(proto, 'values', { value: iterate, configurable: true, writable: true });
}
