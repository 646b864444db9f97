// What other subsystems use of credits and billing. Until that subsystem is built nothing is
// cached and a change of customer type is not saved; it then turns this file into a re-export.
export function invalidateBillingSettings(): void {}

export type CustomerType = 'credit' | 'api';

export async function setCustomerType(_type: CustomerType): Promise<boolean> {
  return false;
}
