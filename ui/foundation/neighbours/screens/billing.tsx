// The billing subsystem's screen, dialog and banners, as the frame loads them.
export { AccountStatusBanner } from '../../../billing/AccountStatusBanner';
export { BuyCreditsModal } from '../../../billing/BuyCreditsModal';
export { CreditBalanceView } from '../../../billing/CreditBalanceView';
export { RateLimitBanner } from '../../../billing/RateLimitBanner';
