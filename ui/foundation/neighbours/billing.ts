// What other subsystems use of the billing settings: the account's billing parameters, kept for an
// hour, with built-in defaults when they cannot be read.
export {
  defaultBillingSettings,
  getBillingSettings,
  useBillingSettings,
  type BillingSettings,
  type CustomerType,
} from '../../billing/billingSettings';
export { releaseNotesHeadline } from '../../billing/releaseNotes';

// The low-balance desktop notice; the billing subsystem's own hook replaces this stand-in.
export function useLowBalanceToast(): void {}
