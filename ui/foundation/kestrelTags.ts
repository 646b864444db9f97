// The proxy's bracketed control lines ("[CTX] …", "[MEMORY] …") are meant for the engine, not the reader.
// Pure: no store, no bridge.

// A line that begins (after blanks and tabs) with one of the six tags, up to and including its line feed.
// A line may begin after any line break, but only a line feed ends the removal.
const TAG_LINE = /(?<=^|[\n\r\u2028\u2029])[ \t]*\[(?:CTX|FACTS|ROUTE|CACHE|MEMORY|RECALL)\][^\n]*\n?/g;

// Whether a tag occurs at all: a plain search, much cheaper than trying the look-behind of TAG_LINE at
// every position of a long answer.
const ANY_TAG = /\[(?:CTX|FACTS|ROUTE|CACHE|MEMORY|RECALL)\]/;

export function stripKestrelTags(text: string): string {
  return (ANY_TAG.test(text) ? text.replace(TAG_LINE, '') : text).replace(/\n{3,}/g, '\n\n').trim();
}

const TAG_AT_START = /^[ \t]*\[(?:CTX|FACTS|ROUTE|CACHE|MEMORY|RECALL)\]/;
const OTHER_LINE_BREAK = /[\r\u2028\u2029]/;
const collapse = (text: string) => text.replace(/\n{3,}/g, '\n\n');

// `stripKestrelTags` for a text that grows at its end (a streamed answer), without going over the lines
// it has already cleaned: a tag line ends at its line feed, so everything up to the last line feed is
// cleaned once; runs of line feeds are shortened as they close.
export class TagStripper {
  private text = '';
  // Up to `cut` (just after a line feed): the cleaned text, as its shortened part up to the last
  // character that is not a line feed, and the line feeds after it, still open to lengthening.
  private cut = 0;
  private settled = '';
  private openFeeds = 0;

  strip(text: string): string {
    if (!text.startsWith(this.text)) {
      this.cut = 0;
      this.settled = '';
      this.openFeeds = 0;
    }
    this.text = text;
    const lastFeed = text.lastIndexOf('\n');
    if (lastFeed + 1 > this.cut) {
      const lines = '\n'.repeat(this.openFeeds) + text.slice(this.cut, lastFeed + 1).replace(TAG_LINE, '');
      const body = lines.replace(/\n+$/, '');
      if (body !== '') {
        this.settled += collapse(body);
        this.openFeeds = lines.length - body.length;
      } else this.openFeeds = lines.length;
      this.cut = lastFeed + 1;
    }
    // The last line: one test at its start unless another kind of line break is in it.
    const line = text.slice(this.cut);
    const rest = OTHER_LINE_BREAK.test(line) ? line.replace(TAG_LINE, '') : TAG_AT_START.test(line) ? '' : line;
    return (this.settled + collapse('\n'.repeat(this.openFeeds) + rest)).trim();
  }
}
