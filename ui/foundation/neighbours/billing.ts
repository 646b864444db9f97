// What the frame and the chat use of credits and billing. Until that subsystem is built the billing
// settings are the built-in defaults and the low-balance notifier shows nothing; it then turns this
// file into a re-export. The release-notes headline is already the billing subsystem's own.
export { releaseNotesHeadline } from '../../billing/releaseNotes';

export interface BillingSettings {
  customerType: 'credit' | 'api';
  lowBalanceWarnUsd: number | null;
  lowBalanceCriticalUsd: number | null;
}

export const DEFAULT_BILLING_SETTINGS: BillingSettings = {
  customerType: 'credit',
  lowBalanceWarnUsd: null,
  lowBalanceCriticalUsd: null,
};

export async function getBillingSettings(): Promise<BillingSettings> {
  return DEFAULT_BILLING_SETTINGS;
}

export function useBillingSettings(): BillingSettings {
  return DEFAULT_BILLING_SETTINGS;
}

export function useLowBalanceToast(): void {}
