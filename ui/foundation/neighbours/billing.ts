// What the frame and the chat use of credits and billing: re-exports of the billing subsystem.
export {
  defaultBillingSettings,
  getBillingSettings,
  useBillingSettings,
  type BillingSettings,
  type CustomerType,
} from '../../billing/billingSettings';
export { useLowBalanceToast } from '../../billing/lowBalanceToast';
export { releaseNotesHeadline } from '../../billing/releaseNotes';
