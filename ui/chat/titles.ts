// Automatic titles: once a conversation has five user messages, the proxy is asked for a short title
// made from the last four messages. Every failure leaves the title as it was, silently.
import { getCredential } from '../foundation/credentials';
import { DEFAULT_PROXY_BASE } from '../foundation/serviceAddresses';
import { useSettingsStore } from '../foundation/settingsStore';
import { chatCompletion, type ChatMessage } from '../models';
import type { Message } from '../foundation/persistence';
import { useChatStore } from '../foundation/chatStore';

export const TITLE_MODEL = 'gpt-4o-mini';
const USER_MESSAGES_FOR_TITLE = 5;
const MESSAGES_IN_REQUEST = 4;
const CHARS_PER_MESSAGE = 400;
const MAX_WORDS = 8;
const MAX_CHARS = 60;

export const TITLE_SYSTEM_PROMPT = [
  'You will read the last few turns of a chat conversation and return a short, descriptive title for it.',
  '',
  'Rules:',
  '- 3 to 5 words maximum',
  '- No quotes, no punctuation at the end',
  '- Match the language the USER writes in (Norwegian → Norwegian title, English → English title)',
  '- Capture the actual topic, not generic words like "Chat" or "Question"',
  '- Return ONLY the title, nothing else',
].join('\n');

export const TITLE_INSTRUCTION = 'Now write the title for this conversation. Reply with the title only.';

// The model's answer as a title, or null when too little is left of it.
export function cleanTitle(raw: string): string | null {
  let title = raw
    .trim()
    .replace(/^["'`]+/, '')
    .replace(/["'`]+$/, '')
    .trim();
  title = title.replace(/^title:\s*/i, '').trim();
  title = title.replace(/[.!?]+$/, '').trim();
  const words = title.split(/\s+/).filter((w) => w !== '');
  if (words.length > MAX_WORDS) title = words.slice(0, MAX_WORDS).join(' ');
  if (title.length > MAX_CHARS) title = title.slice(0, MAX_CHARS);
  return title.length >= 2 ? title : null;
}

async function proxyKey(): Promise<string | null> {
  const held = useSettingsStore.getState().corvinaApiKey;
  if (held) return held;
  try {
    return (await getCredential('CORVINA_API_KEY')) || null;
  } catch {
    return null;
  }
}

export async function generateTitle(messages: Message[]): Promise<string | null> {
  if (messages.length === 0) return null;
  try {
    const base = useSettingsStore.getState().corvinaEndpoint || DEFAULT_PROXY_BASE;
    const key = await proxyKey();
    if (!key) return null;
    const request: ChatMessage[] = [
      { role: 'system', content: TITLE_SYSTEM_PROMPT },
      ...messages.slice(-MESSAGES_IN_REQUEST).map((m): ChatMessage => ({
        role: m.role === 'assistant' ? 'assistant' : 'user',
        content: (m.content ?? '').slice(0, CHARS_PER_MESSAGE),
      })),
      { role: 'user', content: TITLE_INSTRUCTION },
    ];
    const result = await chatCompletion(base, key, request, TITLE_MODEL);
    if (result.status < 200 || result.status > 299) return null;
    const choices = result.data.choices;
    const first = Array.isArray(choices) ? (choices[0] as { message?: { content?: unknown } } | undefined) : undefined;
    const content = first?.message?.content;
    return cleanTitle(typeof content === 'string' ? content : '');
  } catch {
    return null;
  }
}

// Gives a conversation its one chance at an automatic title, right after the answer to its fifth user message.
export async function maybeAutoTitle(convId: string | null | undefined): Promise<void> {
  if (!convId) return;
  const store = useChatStore.getState();
  const conversation = store.conversations.find((c) => c.id === convId);
  if (!conversation || conversation.autoTitled === false) return;
  const own = store.messages.filter((m) => m.convId === convId);
  if (own.filter((m) => m.role === 'user').length !== USER_MESSAGES_FOR_TITLE) return;
  const title = await generateTitle(own);
  if (!title) return;
  const now = useChatStore.getState().conversations.find((c) => c.id === convId);
  if (now && now.autoTitled !== false && now.title !== title) useChatStore.getState().setAutoTitle(convId, title);
}
