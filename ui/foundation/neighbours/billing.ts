// What the frame, the chat and the models screens use of credits and billing: re-exports of the billing
// subsystem.
import { defaultBillingSettings } from '../../billing/billingSettings';

export {
  defaultBillingSettings,
  getBillingSettings,
  useBillingSettings,
  type BillingSettings,
  type CustomerType,
} from '../../billing/billingSettings';
export { useLowBalanceToast } from '../../billing/lowBalanceToast';
export { releaseNotesHeadline } from '../../billing/releaseNotes';

export const DEFAULT_BILLING_SETTINGS = defaultBillingSettings();
export { invalidateBillingSettings } from '../../billing/billingSettings';
export { setCustomerType } from '../../billing/customerType';
