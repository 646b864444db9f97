// The chat's own message list, fed by the chat's own store as the program's composer feeds it, with
// no host behind it: the store's changes are the ones a streamed answer makes.
import { createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { MessageList } from '../../../../ui/chat/MessageList';
import { loadTypesetter } from '../../../../ui/chat/tex';
import { useChatStore, type Message } from '../../../../ui/foundation/chatStore';
import { loadDictionary } from '../../../../ui/foundation/i18n';
import { note, runSoak } from '../soak';
import './page.css';

// The figures the stand-in's headers give each answer.
const FIGURES: Partial<Message> = {
  tokensSaved: 120,
  originalTokens: 400,
  compressedTokens: 280,
  compressionRatio: 0.3,
  customerCharge: 0.0012,
};

let conversation = 0;
let answerId = '';
const message = (role: Message['role'], content: string): Message => ({
  id: crypto.randomUUID(),
  convId: `conversation-${conversation}`,
  role,
  content,
  ts: new Date().toISOString(),
  tokensSaved: 0,
  recallCount: 0,
});

// The window starts with its language's half of the dictionary, as the program's does.
await loadDictionary('en');
createRoot(document.getElementById('root')!).render(createElement(MessageList));
// As the chat screen does once it is drawn.
requestAnimationFrame(() => setTimeout(() => void loadTypesetter(), 0));

const chat = useChatStore.getState();
void runSoak({
  newConversation() {
    conversation++;
    useChatStore.setState({ activeConversationId: `conversation-${conversation}`, messages: [] });
  },
  ask(n) {
    useChatStore.setState((s) => ({
      messages: [...s.messages, message('user', `Question ${n}: how do the quarterly figures add up to a year?`)],
    }));
    const answer = message('assistant', '');
    answerId = answer.id;
    useChatStore.setState((s) => ({ messages: [...s.messages, answer] }));
    chat.updateMessage(answerId, FIGURES);
  },
  grow(piece) {
    chat.updateMessageContent(answerId, piece);
  },
  finish() {},
  // The plain page shows these rows as they were drawn here.
  afterFirst() {
    const list = document.querySelector<HTMLElement>('[data-testid=message-list]')!;
    const [question, answer] = [...list.querySelectorAll<HTMLElement>('[data-row-id]')].map((row) => row.outerHTML);
    const shell = list.cloneNode(false) as HTMLElement;
    note(`rows ${JSON.stringify({ list: shell.outerHTML, question, answer })}`);
  },
});
