// The deterministic responder that stands in for a model: it answers from the request and from the
// session memory the proxy keeps, so tests can predict every word.

const WORD = /[\p{L}\p{N}]{4,}/gu;
const words = (s) => new Set((s.toLowerCase().match(WORD) ?? []));

export const approxTokens = (s) => Math.max(1, Math.ceil(Buffer.byteLength(s, 'utf8') / 4));

// The text content of a chat message (a string, or the parts of a multi-part message).
export function contentText(message) {
  const c = message?.content;
  if (typeof c === 'string') return c;
  if (Array.isArray(c)) return c.map((p) => (typeof p === 'string' ? p : typeof p?.text === 'string' ? p.text : '')).join('');
  return '';
}

// Earlier user messages (from memory or from the request) that share a word with the question.
export function recall(question, remembered) {
  const asked = words(question);
  const found = [];
  for (const item of remembered) {
    if (item.text === question) continue;
    const shared = [...words(item.text)].filter((w) => asked.has(w));
    if (shared.length) found.push({ ...item, keywords: shared });
  }
  return found;
}

// The answer to `messages`, given what the memory holds. `forget` ignores the memory.
export function respond(messages, remembered, { forget = false } = {}) {
  const users = messages.filter((m) => m?.role === 'user').map(contentText);
  const question = users.at(-1) ?? '';
  const fromRequest = users.slice(0, -1).map((t, i) => ({ text: t, turn: i + 1 }));
  const pool = forget ? fromRequest : [...fromRequest, ...remembered.filter((r) => !fromRequest.some((f) => f.text === r.text))];
  const recalled = recall(question, pool);
  let reply = `Stand-in svar (æøå ✓): ${question}`;
  if (recalled.length) reply += `\nHusker: ${recalled.map((r) => r.text).join(' | ')}`;
  return { reply, recalled: recalled.filter((r) => remembered.includes(r) || !forget) };
}
