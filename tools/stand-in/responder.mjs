// The deterministic responder that stands in for a model: it answers from the request and from the
// session memory the proxy keeps, so tests can predict every word.

const WORD = /[\p{L}\p{N}]{4,}/gu;
const words = (s) => new Set(s.toLowerCase().match(WORD) ?? []);
const MAX_RECALLED = 3;

export const approxTokens = (s) => Math.max(1, Math.ceil(Buffer.byteLength(s, 'utf8') / 4));

// The text content of a chat message (a string, or the parts of a multi-part message).
export function contentText(message) {
  const c = message?.content;
  if (typeof c === 'string') return c;
  if (Array.isArray(c)) return c.map((p) => (typeof p === 'string' ? p : typeof p?.text === 'string' ? p.text : '')).join('');
  return '';
}

// The earlier user messages that share the most words with the question, at most three, best first
// (the earlier one first on a tie), so answers stay short however long the conversation grows.
export function recall(question, remembered) {
  const asked = words(question);
  const found = [];
  for (const item of remembered) {
    if (item.text === question) continue;
    const shared = [...words(item.text)].filter((w) => asked.has(w));
    if (shared.length) found.push({ ...item, keywords: shared });
  }
  return found
    .map((item, order) => ({ item, order }))
    .sort((a, b) => b.item.keywords.length - a.item.keywords.length || a.order - b.order)
    .slice(0, MAX_RECALLED)
    .map(({ item }) => item);
}

// The answer to `messages`: the question echoed, and what the request's earlier user messages and
// the memory recall about it. A forgetful responder recalls nothing.
export function respond(messages, remembered, { forget = false } = {}) {
  const users = messages.filter((m) => m?.role === 'user').map(contentText);
  const question = users.at(-1) ?? '';
  const fromRequest = users.slice(0, -1).map((t, i) => ({ text: t, turn: i + 1 }));
  const pool = [...fromRequest, ...remembered.filter((r) => !fromRequest.some((f) => f.text === r.text))];
  const recalled = forget ? [] : recall(question, pool);
  let reply = `Stand-in svar (æøå ✓): ${question}`;
  if (recalled.length) reply += `\nHusker: ${recalled.map((r) => r.text).join(' | ')}`;
  return { reply, recalled };
}
