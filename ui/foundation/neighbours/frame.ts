// What other subsystems use of the application frame: the two settings panels, the update banner of
// the sign-in screen, the page-help store and the version text.
export { AppearanceSettings } from '../../frame/settings/AppearanceSettings';
export { NotificationPreferences } from '../../frame/settings/NotificationPreferences';
export { UpdateBanner } from '../../frame/updates/UpdateBanner';
export { useHelpStore } from '../../frame/help/helpStore';
export { packageInfo } from '../../frame/layout/packageInfo';
export { windowAction } from '../../frame/layout/windowAction';
