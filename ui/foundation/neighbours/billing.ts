// The billing settings as other subsystems read them: the real module of the billing subsystem.
export { getBillingSettings, useBillingSettings, type BillingSettings } from '../../billing/billingSettings';
