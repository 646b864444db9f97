// The account subsystem's shared views. Stand-ins until it is built; it then turns this file into
// re-exports, keeping these names.

// The savings-split explainer; shows nothing until the account subsystem provides it.
export function HonestSplitExplainer(_props: { variant?: 'full' | 'compact'; className?: string }) {
  return null;
}

// The profile page, which the settings page shows for its tab `profile`.
export function Profile() {
  return null;
}
