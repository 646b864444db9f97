// What other subsystems use of credits and billing.
export { invalidateBillingSettings } from '../../billing/billingSettings';
export { setCustomerType } from '../../billing/customerType';
export type { CustomerType } from '../../billing/billingSettings';
