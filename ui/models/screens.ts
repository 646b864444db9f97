// Screens and views of the models subsystem, as the frame's routes and the chat screen place them.
export { ModelPicker, ModelPickerSection } from './views/ModelPicker';
export { ModelPreferencesPanel, CategoryChip } from './views/ModelPreferencesPanel';
export { MyApiKeysView } from './views/MyApiKeysView';
export { PriceMultiplierBar } from './views/PriceMultiplierBar';
export { ProviderDetailView } from './views/ProviderDetailView';
export { ProvidersView } from './views/ProvidersView';
export { RoutingModeSettings } from './views/RoutingModeSettings';
export { SecretInput } from './views/SecretInput';
