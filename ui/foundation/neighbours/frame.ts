// What other subsystems use of the application frame. Until the frame is built there is no update
// to offer; it then turns this file into a re-export.
export function UpdateBanner(): null {
  return null;
}
