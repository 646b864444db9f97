// Billing screens as other subsystems place them.
export { PaymentMethodSettings } from '../../../billing/PaymentMethodSettings';

// The agent programme card; draws nothing until billing provides it.
export function AgentStatusCard(_props: { variant: 'settings' | 'profile' }) {
  return null;
}
