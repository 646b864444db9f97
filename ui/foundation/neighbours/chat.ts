// What other subsystems use of the chat: its store (conversations, messages, the chosen model, savings
// totals and memory points, the seed prompt), the cleaner of the proxy's control lines, and the
// knowledge store (a stand-in with no documents until the knowledge base is built). Not part of the
// neighbours index: the chat store imports foundation modules, which import that index.
import type { Message } from '../data/rows';

export {
  DEFAULT_MODEL_ID,
  stripKestrelTags,
  useChatStore,
  type ChatState,
  type MemoryPoint,
  type PendingSeedPrompt,
} from '../../chat/chatStore';
export { setPinnedContextSource } from '../../chat/pinnedContext';

export { useKnowledgeStore } from '../../chat/knowledgeStore';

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
