// What other subsystems use of the chat and knowledge stores. Until the chat subsystem is built the
// conversations live in memory only and loads do nothing; it then turns this file into a re-export.
import { create } from 'zustand';
import type { Conversation, Message } from '../data/rows';

export interface PendingSeedPrompt {
  text: string;
  autoSend: boolean;
}

// The figures of a message that the savings strip sums.
export type ChatMessageFigures = Partial<
  Pick<
    Message,
    | 'convId'
    | 'role'
    | 'tokensSaved'
    | 'originalTokens'
    | 'compressedTokens'
    | 'grossSavings'
    | 'customerSavings'
    | 'customerCharge'
    | 'listpriceUsd'
  >
>;

interface ChatStoreStandIn {
  conversations: Conversation[];
  activeConversationId: string | null;
  messages: Message[];
  pendingSeedPrompt: PendingSeedPrompt | null;
  // The conversation model's id.
  selectedModelId: string;
  loadFromDb(): Promise<void>;
  addConversation(conversation: Conversation): Promise<void>;
  setActiveConversation(id: string | null, skipLoad?: boolean): Promise<void>;
  setMessages(messages: Message[]): void;
  setPendingSeedPrompt(prompt: PendingSeedPrompt | null): void;
  setSelectedModelId(modelId: string): void;
}

export const useChatStore = create<ChatStoreStandIn>()((set, get) => ({
  conversations: [],
  activeConversationId: null,
  messages: [],
  pendingSeedPrompt: null,
  selectedModelId: 'gpt-4o-mini',
  loadFromDb: async () => {},
  addConversation: async (conversation) => set({ conversations: [conversation, ...get().conversations] }),
  setActiveConversation: async (activeConversationId) => set({ activeConversationId }),
  setMessages: (messages) => set({ messages }),
  setPendingSeedPrompt: (pendingSeedPrompt) => set({ pendingSeedPrompt }),
  setSelectedModelId: (selectedModelId) => set({ selectedModelId }),
}));

export const useKnowledgeStore = { getState: () => ({ loadDocuments: async (): Promise<void> => {} }) };
