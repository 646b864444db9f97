// The chat's in-memory state of one window: the user's conversations, the open one and its messages,
// the chosen model and budget level, the savings total and memory points, the in-flight flag and a
// prompt handed over by another screen. Everything that must outlive the window is written to the local
// database through one ordered chain, so a message never reaches the database before its conversation.
// It lives in the foundation because the insight, billing and models screens read it as well.
import { create } from 'zustand';
import { pullMessages } from './aiSync';
import {
  deleteConversation as deleteStoredConversation,
  loadConversations,
  loadMessages,
  loadTotalSavings,
  renameConversation as renameStoredConversation,
  saveConversation,
  saveMessage,
  setAutoTitle as setStoredAutoTitle,
  writeMessageLocal,
  type Conversation,
  type Message,
} from './persistence';
import { stripKestrelTags } from './kestrelTags';
import { afterWrites, queueWrite } from './writeChain';

export { stripKestrelTags };
export type { Conversation, Message };

export interface MemoryPoint {
  turn: number;
  memory: number;
  compressionRatio?: number;
}

export interface PendingSeedPrompt {
  text: string;
  autoSend: boolean;
}

// Something the store must tell the user about; the sidebar shows it until dismissed.
export interface ChatNotice {
  kind: 'deleteFailed';
  title: string;
}

export interface ChatFields {
  conversations: Conversation[];
  activeConversationId: string | null;
  messages: Message[];
  selectedModelId: string;
  budgetLevel: number;
  totalTokensSaved: number;
  memoryPoints: MemoryPoint[];
  isLoading: boolean;
  pendingSeedPrompt: PendingSeedPrompt | null;
  notice: ChatNotice | null;
}

export interface ChatActions {
  loadFromDb(): Promise<void>;
  loadMessagesForConversation(id: string): Promise<void>;
  // Also takes `skipLoad` as a bare flag; the promise settles when the local load (if any) is done.
  setActiveConversation(id: string | null, options?: { skipLoad?: boolean } | boolean): Promise<void>;
  // The promise settles once the conversation's row is written (a failure is logged, never thrown).
  addConversation(conversation: Conversation): Promise<void>;
  deleteConversation(id: string): void;
  renameConversation(id: string, title: string): void;
  setAutoTitle(id: string, title: string): void;
  setMessages(messages: Message[]): void;
  addMessage(message: Message): void;
  updateMessageContent(id: string, piece: string): void;
  updateMessage(id: string, fields: Partial<Message>): void;
  setSelectedModelId(id: string): void;
  setBudgetLevel(level: number): void;
  addTokensSaved(count?: number): void;
  addMemoryPoint(point: MemoryPoint): void;
  setLoading(loading: boolean): void;
  setPendingSeedPrompt(prompt: PendingSeedPrompt | null): void;
  resetForLogout(): void;
  dismissNotice(): void;
}

export type ChatState = ChatFields & ChatActions;

export const DEFAULT_MODEL_ID = 'gpt-4o-mini';

function initialFields(): ChatFields {
  return {
    conversations: [],
    activeConversationId: null,
    messages: [],
    selectedModelId: DEFAULT_MODEL_ID,
    budgetLevel: 3,
    totalTokensSaved: 0,
    memoryPoints: [],
    isLoading: false,
    pendingSeedPrompt: null,
    notice: null,
  };
}

// Load generations: a load applies its result only while no newer load (or a logout, or a switch) has
// started since, so a slow read never refills a list that has moved on.
let listGeneration = 0;
let messagesGeneration = 0;
// Counts logouts: a message pull started for one user never shows its messages to the next. A reload of
// the list (the start-up's cloud pull makes one) does not cancel it.
let userGeneration = 0;

function warnPersistence(error: unknown): void {
  console.warn(error);
}

// Saves a message through the window's write chain (the composer's finished answer goes this way too).
export function persistMessage(message: Message): Promise<void> {
  return queueWrite(() => saveMessage(message));
}

// Saves a message's local row only, without the cloud copy: a streamed answer while it grows.
export function persistMessageLocally(message: Message): Promise<void> {
  return queueWrite(() => writeMessageLocal(message));
}

const cleanedForScreen = (messages: Message[]): Message[] =>
  messages.map((m) => (m.role === 'assistant' ? { ...m, content: stripKestrelTags(m.content) } : m));

export const useChatStore = create<ChatState>()((set, get) => {
  // Whether the messages on screen show a stored message as it is (its screen form), looked up in one
  // map made when first asked.
  function shownNow(): (message: Message) => boolean {
    let byId: Map<string, Message> | null = null;
    return (message) => {
      byId ??= new Map(get().messages.map((m) => [m.id, m]));
      const onScreen = byId.get(message.id);
      const [expected] = cleanedForScreen([message]);
      return (
        onScreen !== undefined &&
        onScreen.role === expected.role &&
        onScreen.content === expected.content &&
        onScreen.ts === expected.ts
      );
    };
  }

  // Reads the conversation's messages and shows them when this read is still the newest for it.
  async function readMessagesInto(id: string, generation: number): Promise<void> {
    const loaded = cleanedForScreen(await afterWrites(() => loadMessages(id)));
    if (generation === messagesGeneration && get().activeConversationId === id) set({ messages: loaded });
  }

  return {
    ...initialFields(),

    async loadFromDb() {
      const generation = ++listGeneration;
      try {
        const [conversations, totals] = await afterWrites(
          async () => [await loadConversations(), await loadTotalSavings()] as const,
        );
        if (generation !== listGeneration) return;
        set({ conversations, totalTokensSaved: totals.totalTokensSaved });
      } catch (error) {
        console.warn('Failed to load from DB, using in-memory:', error);
      }
    },

    async loadMessagesForConversation(id) {
      const generation = ++messagesGeneration;
      const session = userGeneration;
      try {
        await readMessagesInto(id, generation);
      } catch (error) {
        console.warn('Failed to load messages:', error);
      }
      void pullMessages(id, shownNow())
        .then(async (wrote) => {
          if (!wrote || get().activeConversationId !== id || session !== userGeneration) return;
          await readMessagesInto(id, ++messagesGeneration);
        })
        .catch((error: unknown) => console.warn('[chatStore] aiSync.pullMessages failed:', error));
    },

    setActiveConversation(id, options) {
      const skipLoad = typeof options === 'boolean' ? options : options?.skipLoad;
      if (id === null || skipLoad) {
        messagesGeneration++;
        set({ activeConversationId: id, messages: [] });
        return Promise.resolve();
      }
      set({ activeConversationId: id });
      return get().loadMessagesForConversation(id);
    },

    addConversation(conversation) {
      set((s) => ({ conversations: [conversation, ...s.conversations] }));
      return queueWrite(() => saveConversation(conversation)).catch(warnPersistence);
    },

    deleteConversation(id) {
      const before = get();
      const index = before.conversations.findIndex((c) => c.id === id);
      const removed = index >= 0 ? before.conversations[index] : null;
      const wasOpen = before.activeConversationId === id;
      if (wasOpen) messagesGeneration++;
      set((s) => ({
        conversations: s.conversations.filter((c) => c.id !== id),
        ...(wasOpen ? { activeConversationId: null, messages: [] } : {}),
      }));
      const session = listGeneration;
      queueWrite(() => deleteStoredConversation(id))
        .then(async () => {
          const totals = await afterWrites(() => loadTotalSavings());
          if (session === listGeneration) set({ totalTokensSaved: totals.totalTokensSaved });
        })
        .catch((error: unknown) => {
          warnPersistence(error);
          // The row is still in the database: show it again where it was, and say why.
          if (!removed || session !== listGeneration) return;
          set((s) => {
            if (s.conversations.some((c) => c.id === id))
              return { notice: { kind: 'deleteFailed', title: removed.title } };
            const conversations = [...s.conversations];
            conversations.splice(Math.min(index, conversations.length), 0, removed);
            return { conversations, notice: { kind: 'deleteFailed', title: removed.title } };
          });
        });
    },

    renameConversation(id, title) {
      set((s) => ({
        conversations: s.conversations.map((c) => (c.id === id ? { ...c, title, autoTitled: false } : c)),
      }));
      queueWrite(() => renameStoredConversation(id, title)).catch(warnPersistence);
    },

    setAutoTitle(id, title) {
      set((s) => ({
        conversations: s.conversations.map((c) => (c.id === id ? { ...c, title, autoTitled: true } : c)),
      }));
      queueWrite(() => setStoredAutoTitle(id, title)).catch(warnPersistence);
    },

    setMessages(messages) {
      set({ messages });
    },

    addMessage(message) {
      // A message of a conversation that is not open is saved but never mixed into the open one's list.
      if (message.convId === get().activeConversationId) set((s) => ({ messages: [...s.messages, message] }));
      persistMessage(message).catch(warnPersistence);
    },

    updateMessageContent(id, piece) {
      set((s) => {
        const index = s.messages.findIndex((m) => m.id === id);
        if (index < 0) return {};
        const messages = [...s.messages];
        messages[index] = { ...messages[index], content: messages[index].content + piece };
        return { messages };
      });
    },

    updateMessage(id, fields) {
      set((s) => {
        const index = s.messages.findIndex((m) => m.id === id);
        if (index < 0) return {};
        const messages = [...s.messages];
        messages[index] = { ...messages[index], ...fields };
        return { messages };
      });
    },

    setSelectedModelId(selectedModelId) {
      set({ selectedModelId });
    },

    setBudgetLevel(budgetLevel) {
      set({ budgetLevel });
    },

    addTokensSaved(count) {
      if (typeof count !== 'number' || !(count > 0)) return;
      set((s) => ({ totalTokensSaved: s.totalTokensSaved + count }));
    },

    addMemoryPoint(point) {
      set((s) => ({ memoryPoints: [...s.memoryPoints, point] }));
    },

    setLoading(isLoading) {
      set({ isLoading });
    },

    setPendingSeedPrompt(pendingSeedPrompt) {
      set({ pendingSeedPrompt });
    },

    resetForLogout() {
      userGeneration++;
      listGeneration++;
      messagesGeneration++;
      set({
        conversations: [],
        messages: [],
        activeConversationId: null,
        totalTokensSaved: 0,
        memoryPoints: [],
        isLoading: false,
        notice: null,
      });
    },

    dismissNotice() {
      set({ notice: null });
    },
  };
});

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
