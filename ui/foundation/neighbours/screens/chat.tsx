// The chat subsystem's screens. Stand-ins until the chat is built; it then turns this file into
// re-exports, keeping these names.
import { ScreenPlaceholder } from './placeholder';

export function ChatView() {
  return (
    <ScreenPlaceholder
      en="Chat: your conversations with the models, with streamed answers and their savings, cost and trust figures."
      nb="Chat: samtalene dine med modellene, med strømmede svar og tall for besparelse, kostnad og tillit."
    />
  );
}

export function KnowledgeView() {
  return (
    <ScreenPlaceholder
      en="Knowledge Base: imported documents, web pages and bookmarks, pinned as context for the chat."
      nb="Kunnskapsbase: importerte dokumenter, nettsider og bokmerker, festet som kontekst for chatten."
    />
  );
}

export function QuickChat() {
  return (
    <ScreenPlaceholder
      en="QuickChat: one-off questions in a small window that Alt+L shows and hides."
      nb="QuickChat: enkeltspørsmål i et lite vindu som Alt+L viser og skjuler."
    />
  );
}
