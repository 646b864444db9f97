// The chat subsystem's screens in the main window, as the frame's routes place them (the quick chat's
// window loads its view on its own).
export { ChatView } from './ChatView';
export { KnowledgeView } from './KnowledgeView';
