// Billing screens as other subsystems place them. Until billing is built they draw nothing; billing
// then turns this file into a re-export of its own views.
export function PaymentMethodSettings() {
  return null;
}

export function AgentStatusCard(_props: { variant: 'settings' | 'profile' }) {
  return null;
}
