// The chat's public interface: the pinned-context source and the knowledge store (a stand-in with no
// documents until the knowledge base is built). Its store of conversations and messages is shared
// with other subsystems from the foundation (`foundation/chatStore.ts`); its screens are in `screens.ts`.
export { setPinnedContextSource } from './pinnedContext';
export { useKnowledgeStore } from './knowledgeStore';
