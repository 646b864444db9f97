// The billing subsystem's public interface: credits, billing settings and history, purchases and the
// account's status. Its views are in `screens.ts`.
import { defaultBillingSettings, type BillingSettings } from './billingSettings';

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
} from './billingSettings';
export {
  CREDIT_AMOUNT_PRESETS,
  createCheckoutSession,
  formatUsdExact,
  requestRefund,
  type CheckoutResult,
  type RefundResult,
} from './purchase';
export {
  fetchBillingHistory,
  getBillingHistory,
  readBillingHistory,
  type BillingHistory,
  type BillingHistoryEntry,
  type BillingHistoryPeriod,
  type BillingHistorySummary,
  type BillingIntegrity,
  type HistoryOutcome,
  type HistoryPeriod,
} from './billingHistory';
export { releaseNotesHeadline } from './releaseNotes';
export { setCustomerType } from './customerType';
export {
  fetchAccountStatus,
  parseAccountStatus,
  parseBonusGrants,
  useAccountStatus,
  type AccountStatus,
  type BonusGrant,
} from './accountStatus';
export { showLowBalanceNotification, useLowBalanceToast } from './lowBalanceToast';
export { LOW_BALANCE_LEVEL_RANK } from './warnings';
export {
  accountGet,
  fetchApiKeyCount,
  fetchEmployees,
  fetchPlan,
  type Employee,
  type PlanInfo,
} from './accountSummaries';
export { fetchAutoTopup, saveAutoTopupEnabled, type AutoTopupSaveResult, type AutoTopupState } from './autoTopup';

// The built-in defaults as one shared record, for callers that only read them.
export const DEFAULT_BILLING_SETTINGS: Readonly<BillingSettings> = Object.freeze(defaultBillingSettings());

// The two thresholds and the customer type, as the balance views read them.
export type BillingThresholds = Pick<BillingSettings, 'lowBalanceCriticalUsd' | 'lowBalanceWarnUsd'> & {
  customerType?: string;
};
