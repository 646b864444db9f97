import { expect, it } from 'vitest';
import { ensureStreamIteration } from './streamIteration';

it('makes a stream without an async iterator readable with for await, and leaves a native one alone', async () => {
  class Bare {}
  Object.setPrototypeOf(Bare.prototype, Object.getPrototypeOf(ReadableStream.prototype));
  // A stream whose prototype chain lacks the iterator, as in WebKit.
  const proto = Object.create(Bare.prototype, {
    getReader: { value: ReadableStream.prototype.getReader },
  });
  ensureStreamIteration(proto);
  const stream = new ReadableStream({
    start(c) {
      c.enqueue('a');
      c.enqueue('b');
      c.close();
    },
  });
  Object.setPrototypeOf(stream, proto);
  const seen: string[] = [];
  for await (const piece of stream as unknown as AsyncIterable<string>) seen.push(piece);
  expect(seen).toEqual(['a', 'b']);

  const own = ReadableStream.prototype as unknown as Record<symbol, unknown>;
  const native = own[Symbol.asyncIterator];
  ensureStreamIteration();
  expect(own[Symbol.asyncIterator]).toBe(native);
});
