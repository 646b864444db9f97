// The models subsystem as its neighbours see it: the catalogue, the chat calls, the allowed models,
// the model store and the version poller. This file imports the subsystem's real modules, so the
// neighbours index leaves it out (it would close a loop through the settings store); import it by path.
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
  sendHttpRequest,
  type CatalogBootstrap,
  type CatalogCategory,
  type CatalogModel,
  type CatalogProvider,
  type HttpRequestOptions,
} from '../../models/catalogClient';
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
} from '../../models/api';
export { buildKvxSystemPrompt } from '../../models/systemPrompt';
export {
  fetchAllowedModels,
  getCachedAllowedModels,
  invalidateAllowedModels,
  parseAllowedModels,
  type AllowedModelMeta,
  type AllowedModelsResult,
} from '../../models/allowedModels';
export {
  fetchAllowedModelsRich,
  groupByProvider,
  invalidateAllowedModelsRich,
  type ProviderGroup,
  type RichAllowedModels,
  type RichModel,
} from '../../models/providersApi';
export { startCatalogVersionPolling, stopCatalogVersionPolling } from '../../models/catalogVersionPoller';
export {
  getAvailableModels,
  useModelStore,
  type DisabledReason,
  type DisplayableModel,
  type Model,
  type ModelPreference,
  type ModelStoreState,
  type PreferencePatch,
} from '../../models/modelStore';
export { loadModelPreferences, saveModelPreferences, touchModel } from '../../models/modelPreferences';
