// The caches that hold one user's answers. They are dropped whenever the user may change: at
// sign-in, at logout and when the identity service refuses a renewal.
import { invalidateBillingSettings } from '../foundation/neighbours/billing';
import { invalidateAllowedModels, invalidateAllowedModelsRich } from '../foundation/neighbours/models';

export function clearPerUserCaches(): void {
  for (const drop of [invalidateAllowedModels, invalidateAllowedModelsRich, invalidateBillingSettings]) {
    try {
      drop();
    } catch (error) {
      console.warn('[auth] clearing a per-user cache failed:', error);
    }
  }
}
