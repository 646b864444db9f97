// Panels of the models subsystem that other subsystems' screens embed. Kept apart from `models.tsx`,
// whose settings page embeds those screens in turn, so no import cycle forms. A stand-in until the
// models subsystem turns it into a re-export.

// The routing-mode card of the payment method page; shows nothing until provided.
export function RoutingModeSettings() {
  return null;
}
