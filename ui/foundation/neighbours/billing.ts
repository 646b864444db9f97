// What the frame, the chat and the models screens use of credits and billing: the billing subsystem's
// own modules.
import { defaultBillingSettings } from '../../billing/billingSettings';

export { releaseNotesHeadline } from '../../billing/releaseNotes';
export { getBillingSettings, useBillingSettings, type BillingSettings } from '../../billing/billingSettings';

export const DEFAULT_BILLING_SETTINGS = defaultBillingSettings();
export { useLowBalanceToast } from '../../billing/lowBalanceToast';
