// The chat subsystem's screens, as the frame's routes place them.
export { ChatView } from '../../../chat/ChatView';
export { KnowledgeView } from '../../../chat/KnowledgeView';
export { QuickChat } from '../../../chat/QuickChat';
