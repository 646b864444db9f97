// Account screens as other subsystems place them. Until the account views are built they draw
// nothing; that subsystem then turns this file into a re-export of its own views.
export function Profile() {
  return null;
}
