// Panels of the application frame that other subsystems place. Until the frame is built they draw
// nothing; the frame then turns this file into a re-export of its own panels.
export function AppearanceSettings() {
  return null;
}

export function NotificationPreferences() {
  return null;
}
