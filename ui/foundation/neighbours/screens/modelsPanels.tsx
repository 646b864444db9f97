// Panels of the models subsystem that other subsystems' screens embed. Kept apart from `models.tsx`,
// whose settings page embeds those screens in turn, so no import cycle forms.
export { RoutingModeSettings } from '../../../models/views/RoutingModeSettings';
export { ModelPicker, ModelPickerSection } from '../../../models/views/ModelPicker';
export { BalanceChip } from '../../../models/views/BalanceChip';
export { PriceMultiplierBar } from '../../../models/views/PriceMultiplierBar';
export { SecretInput } from '../../../models/views/SecretInput';
