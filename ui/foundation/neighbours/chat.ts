// What the frame uses of the chat and knowledge stores. Until the chat subsystem is built the
// conversations live in memory only and loads do nothing; it then turns this file into a re-export.
import { create } from 'zustand';
import type { Conversation, Message } from '../data/rows';

export interface PendingSeedPrompt {
  text: string;
  autoSend: boolean;
}

interface ChatStoreStandIn {
  conversations: Conversation[];
  activeConversationId: string | null;
  messages: Message[];
  pendingSeedPrompt: PendingSeedPrompt | null;
  loadFromDb(): Promise<void>;
  addConversation(conversation: Conversation): Promise<void>;
  setActiveConversation(id: string | null, skipLoad?: boolean): Promise<void>;
  setMessages(messages: Message[]): void;
  setPendingSeedPrompt(prompt: PendingSeedPrompt | null): void;
}

export const useChatStore = create<ChatStoreStandIn>()((set, get) => ({
  conversations: [],
  activeConversationId: null,
  messages: [],
  pendingSeedPrompt: null,
  loadFromDb: async () => {},
  addConversation: async (conversation) => set({ conversations: [conversation, ...get().conversations] }),
  setActiveConversation: async (activeConversationId) => set({ activeConversationId }),
  setMessages: (messages) => set({ messages }),
  setPendingSeedPrompt: (pendingSeedPrompt) => set({ pendingSeedPrompt }),
}));

export const useKnowledgeStore = { getState: () => ({ loadDocuments: async (): Promise<void> => {} }) };
