// The proxy's bracketed control lines ("[CTX] …", "[MEMORY] …") are meant for the engine, not the reader.
// Pure: no store, no bridge.

// A line that begins (after blanks and tabs) with one of the six tags, up to and including its line feed.
// A line may begin after any line break, but only a line feed ends the removal.
const TAG_LINE = /(?<=^|[\n\r\u2028\u2029])[ \t]*\[(?:CTX|FACTS|ROUTE|CACHE|MEMORY|RECALL)\][^\n]*\n?/g;

export function stripKestrelTags(text: string): string {
  return text
    .replace(TAG_LINE, '')
    .replace(/\n{3,}/g, '\n\n')
    .trim();
}
