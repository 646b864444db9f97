// What other subsystems use of the application frame: the two settings panels, the update banner of
// the sign-in screen, the page-help store and the version text.
export { AppearanceSettings } from './settings/AppearanceSettings';
export { NotificationPreferences } from './settings/NotificationPreferences';
export { UpdateBanner } from './updates/UpdateBanner';
export { useHelpStore } from './help/helpStore';
export { packageInfo } from './layout/packageInfo';
export { windowAction } from './layout/windowAction';
