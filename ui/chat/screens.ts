// The chat subsystem's screens, as the frame's routes place them.
export { ChatView } from './ChatView';
export { KnowledgeView } from './KnowledgeView';
export { QuickChat } from './QuickChat';
