// The billing subsystem's views as other screens show them. Stand-ins until it is built; it then
// turns this file into re-exports, keeping these names.
export function AgentStatusCard(_props: { variant: 'profile' | 'settings' }) {
  return null;
}
