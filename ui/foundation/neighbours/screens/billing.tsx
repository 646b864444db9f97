// The billing subsystem's screens, dialog, banners and cards, as the frame and other screens place them.
export { AccountStatusBanner } from '../../../billing/AccountStatusBanner';
export { AgentStatusCard } from '../../../billing/AgentStatusCard';
export { AutoTopupSettings } from '../../../billing/AutoTopupSettings';
export { BillingFormulaCard } from '../../../billing/BillingFormulaCard';
export { BonusGrantCards } from '../../../billing/BonusGrantCards';
export { BuyCreditsModal } from '../../../billing/BuyCreditsModal';
export { CreditBalanceView } from '../../../billing/CreditBalanceView';
export { PaymentMethodSettings } from '../../../billing/PaymentMethodSettings';
export { RateLimitBanner } from '../../../billing/RateLimitBanner';
export { RefundButton } from '../../../billing/RefundButton';
