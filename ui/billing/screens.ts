// The billing subsystem's screens, dialog, banners and cards, as the frame and other screens place them.
export { AccountStatusBanner } from './AccountStatusBanner';
export { BalanceChip } from './BalanceChip';
export { AgentStatusCard } from './AgentStatusCard';
export { AutoTopupSettings } from './AutoTopupSettings';
export { BillingFormulaCard } from './BillingFormulaCard';
export { BonusGrantCards } from './BonusGrantCards';
export { BuyCreditsModal } from './BuyCreditsModal';
export { CreditBalanceView } from './CreditBalanceView';
export { PaymentMethodSettings } from './PaymentMethodSettings';
export { RateLimitBanner } from './RateLimitBanner';
export { RefundButton } from './RefundButton';
