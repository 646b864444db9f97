// The billing subsystem's screens, dialog and banners, as the frame and the settings page load them.
export { AccountStatusBanner } from '../../../billing/AccountStatusBanner';
export { BuyCreditsModal } from '../../../billing/BuyCreditsModal';
export { CreditBalanceView } from '../../../billing/CreditBalanceView';
export { PaymentMethodSettings } from '../../../billing/PaymentMethodSettings';
export { RateLimitBanner } from '../../../billing/RateLimitBanner';

// The agent programme card; draws nothing until billing provides it.
export function AgentStatusCard(_props: { variant: 'settings' | 'profile' }) {
  return null;
}
