// What other subsystems use of the billing settings. Until the billing subsystem is built no account
// settings can be fetched, so the built-in defaults stand; it then turns this file into a re-export.

export interface BillingSettings {
  customerType: 'credit' | 'api';
  lowBalanceWarnUsd: number | null;
  lowBalanceCriticalUsd: number | null;
}

export function defaultBillingSettings(): BillingSettings {
  return { customerType: 'credit', lowBalanceWarnUsd: null, lowBalanceCriticalUsd: null };
}

export async function getBillingSettings(): Promise<BillingSettings> {
  return defaultBillingSettings();
}
