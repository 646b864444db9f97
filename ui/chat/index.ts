// The chat's public interface: its store (conversations, messages, the chosen model, savings totals and
// memory points, the seed prompt), the cleaner of the proxy's control lines, and the knowledge store (a
// stand-in with no documents until the knowledge base is built). Its screens are in `screens.ts`.
import type { Message } from '../foundation/data/rows';

export {
  DEFAULT_MODEL_ID,
  stripKestrelTags,
  useChatStore,
  type ChatState,
  type MemoryPoint,
  type PendingSeedPrompt,
} from './chatStore';
export { setPinnedContextSource } from './pinnedContext';

export { useKnowledgeStore } from './knowledgeStore';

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
