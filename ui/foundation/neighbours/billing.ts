// What other subsystems use of the billing settings. Until billing is built no thresholds are known;
// billing then turns this file into a re-export of its own module.
export interface BillingThresholds {
  lowBalanceCriticalUsd: number | null;
  lowBalanceWarnUsd: number | null;
  customerType?: string;
}

export function useBillingSettings(): BillingThresholds {
  return { lowBalanceCriticalUsd: null, lowBalanceWarnUsd: null };
}
