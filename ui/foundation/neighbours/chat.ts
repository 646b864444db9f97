// What other subsystems use of the chat store. Until the chat is built it is a small store with the
// chat's defaults; the chat then turns this file into a re-export of its own store.
import { create } from 'zustand';

export interface ChatMessageFigures {
  convId?: string;
  role?: string;
  tokensSaved?: number;
  originalTokens?: number;
  compressedTokens?: number;
  grossSavings?: number;
  customerSavings?: number;
  customerCharge?: number;
  listpriceUsd?: number;
}

export interface ChatStoreView {
  selectedModelId: string;
  messages: ChatMessageFigures[];
  activeConversationId: string | null;
  setSelectedModelId(modelId: string): void;
}

export const useChatStore = create<ChatStoreView>()((set) => ({
  selectedModelId: 'gpt-4o-mini',
  messages: [],
  activeConversationId: null,
  setSelectedModelId: (selectedModelId) => set({ selectedModelId }),
}));
