// Screens and views of the models subsystem, as the frame's routes and the chat screen place them.
export { BalanceChip } from '../../../models/views/BalanceChip';
export { ModelPicker, ModelPickerSection } from '../../../models/views/ModelPicker';
export { ModelPreferencesPanel, CategoryChip } from '../../../models/views/ModelPreferencesPanel';
export { MyApiKeysView } from '../../../models/views/MyApiKeysView';
export { PriceMultiplierBar } from '../../../models/views/PriceMultiplierBar';
export { ProviderDetailView } from '../../../models/views/ProviderDetailView';
export { ProvidersView } from '../../../models/views/ProvidersView';
export { RoutingModeSettings } from '../../../models/views/RoutingModeSettings';
export { SecretInput } from '../../../models/views/SecretInput';
export { SettingsView } from '../../../models/views/SettingsView';
