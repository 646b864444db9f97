// Switching how the user pays on the account service, and everything a switch refreshes here.
import { apiRequest } from '../foundation/apiRequest';
import { getAccessToken } from '../account';
import { invalidateAllowedModels, invalidateAllowedModelsRich, useModelStore } from '../models';
import { invalidateBillingSettings, type CustomerType } from './billingSettings';

export async function setCustomerType(type: CustomerType): Promise<boolean> {
  try {
    const token = await getAccessToken();
    if (!token) return false;
    const response = await apiRequest('/api/me/customer-type', {
      method: 'PUT',
      auth: token,
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ customer_type: type }),
    });
    if (response.status < 200 || response.status > 299) return false;
  } catch {
    return false;
  }
  try {
    invalidateBillingSettings();
    invalidateAllowedModels();
    invalidateAllowedModelsRich();
    const models = useModelStore.getState();
    await models.loadAllowedModels();
    await models.loadModels();
  } catch (error) {
    console.warn('[customerType] cache invalidation/reload after switch failed:', error);
  }
  return true;
}
