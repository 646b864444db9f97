// What other subsystems use of credits and billing: re-exports of the billing subsystem's modules.
// Its views are in `screens/billing.tsx`.
import { defaultBillingSettings, type BillingSettings } from '../../billing/billingSettings';

export {
  BALANCE_BAND_TEXT,
  BILLING_SETTINGS_TTL_MS,
  balanceBand,
  clearBillingSettingsCache,
  defaultBillingSettings,
  fetchBillingSettingsFrom,
  getBillingSettings,
  getCachedBillingSettings,
  invalidateBillingSettings,
  pickCustomerType,
  useBillingSettings,
  type BalanceBand,
  type BillingSettings,
  type CustomerType,
} from '../../billing/billingSettings';
export {
  CREDIT_AMOUNT_PRESETS,
  createCheckoutSession,
  formatUsdExact,
  requestRefund,
  type CheckoutResult,
  type RefundResult,
} from '../../billing/purchase';
export { releaseNotesHeadline } from '../../billing/releaseNotes';
export { applyProfileFigures, type ProfileFigures } from '../../billing/creditBalance';
export { setCustomerType } from '../../billing/customerType';
export {
  fetchAccountStatus,
  parseAccountStatus,
  parseBonusGrants,
  useAccountStatus,
  type AccountStatus,
  type BonusGrant,
} from '../../billing/accountStatus';
export { showLowBalanceNotification, useLowBalanceToast } from '../../billing/lowBalanceToast';
export { LOW_BALANCE_LEVEL_RANK } from '../../billing/warnings';
export {
  accountGet,
  fetchApiKeyCount,
  fetchEmployees,
  fetchPlan,
  type Employee,
  type PlanInfo,
} from '../../billing/accountSummaries';
export {
  fetchAutoTopup,
  saveAutoTopupEnabled,
  type AutoTopupSaveResult,
  type AutoTopupState,
} from '../../billing/autoTopup';

// The built-in defaults as one shared record, for callers that only read them.
export const DEFAULT_BILLING_SETTINGS: Readonly<BillingSettings> = Object.freeze(defaultBillingSettings());

// The two thresholds and the customer type, as the balance views read them.
export type BillingThresholds = Pick<BillingSettings, 'lowBalanceCriticalUsd' | 'lowBalanceWarnUsd'> & {
  customerType?: string;
};
