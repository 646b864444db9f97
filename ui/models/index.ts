// The models subsystem's public interface: the catalogue, the chat calls, the allowed models, the model
// store and the version poller. Its screens and panels are in `screens.ts`.
export {
  catalogBaseUrl,
  detectProvider,
  detectProviderFromCatalog,
  getCatalog,
  getCategories,
  getDefaultModelForProvider,
  getDefaults,
  getModel,
  getModels,
  getProviderBaseURL,
  getProviders,
  refresh as refreshCatalog,
  type CatalogBootstrap,
  type CatalogCategory,
  type CatalogModel,
  type CatalogProvider,
} from './catalogClient';
export {
  buildCorvinaProxyHeaders,
  callAnthropicMessages,
  callChatCompletions,
  chatCompletion,
  isProxyBase,
  parseJsonOrError,
  type ChatCompletionData,
  type ChatCompletionResult,
  type ChatMessage,
  type ToolDefinition,
} from './api';
export { buildKvxSystemPrompt } from './systemPrompt';
export {
  fetchAllowedModels,
  getCachedAllowedModels,
  invalidateAllowedModels,
  parseAllowedModels,
  type AllowedModelMeta,
  type AllowedModelsResult,
} from './allowedModels';
export {
  fetchAllowedModelsRich,
  groupByProvider,
  invalidateAllowedModelsRich,
  type ProviderGroup,
  type RichAllowedModels,
  type RichModel,
} from './providersApi';
export { startCatalogVersionPolling, stopCatalogVersionPolling } from './catalogVersionPoller';
export {
  getAvailableModels,
  useModelStore,
  type DisabledReason,
  type DisplayableModel,
  type Model,
  type ModelPreference,
  type ModelStoreState,
  type PreferencePatch,
} from './modelStore';
export { loadModelPreferences, saveModelPreferences, touchModel } from './modelPreferences';
