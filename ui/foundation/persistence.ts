// Data access over the local database, one module per concern under `data/`: conversations and
// messages of the signed-in user, the settings rows, the model cache, knowledge documents, lab results,
// analytics events and the wipe. This entry gathers them under the names every caller uses.
export { getCurrentUserId, withSignedInUser } from './data/currentUser';
export {
  MESSAGE_MODES,
  parseRecallKeywords,
  parseRecallSources,
  readMessage,
  readRecallSourceItems,
  type Conversation,
  type Message,
  type MessageMode,
  type MessageRole,
  type QvsData,
  type RecallSource,
} from './data/rows';
export {
  deleteConversation,
  deleteConversationLocal,
  loadConversations,
  loadMessages,
  loadMessagesAmong,
  loadTotalSavings,
  loadTotalTokensUsed,
  renameConversation,
  saveConversation,
  saveMessage,
  setAutoTitle,
  writeConversationLocal,
  writeMessageLocal,
} from './data/conversations';
export { FORBIDDEN_SETTING_KEYS, isSecretSettingKey, loadSetting, saveSetting } from './data/settingsRows';
export { getModelsLastUpdated, loadModels, saveModels, type CachedModel } from './data/modelCache';
export {
  deleteKnowledgeDoc,
  getAnalyticsEvents,
  loadKnowledgeDocs,
  loadLabResults,
  saveAnalyticsEvent,
  saveKnowledgeDoc,
  saveLabResult,
  toggleKnowledgeDocPinned,
  type AnalyticsEventInput,
  type KnowledgeDoc,
  type LabResultInput,
} from './data/userRecords';
export { NO_USER_TO_WIPE, wipeAllUserData, type WipeResult } from './data/wipe';
