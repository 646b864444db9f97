import { useSettingsStore } from '../foundation/settingsStore';
import type { UserProfile } from './accountService';

export type ProfileFigures = Pick<
  UserProfile,
  'creditBalance' | 'bonusRemainingUsd' | 'totalAvailableUsd' | 'firstPurchaseAt' | 'usdToNokRate'
>;

// The account's money figures of a fetched profile, as every place that takes a fresh profile applies
// them: balance, bonus and total available, first purchase and the exchange rate.
export function applyProfileFigures(profile: Partial<ProfileFigures>): void {
  const store = useSettingsStore.getState();
  const balance = profile.creditBalance ?? 0;
  store.setCreditBalance(balance);
  store.setBonusAndTotalAvailable(profile.bonusRemainingUsd ?? 0, profile.totalAvailableUsd ?? balance);
  store.setFirstPurchaseAt(profile.firstPurchaseAt ?? null);
  if (profile.usdToNokRate !== undefined && profile.usdToNokRate !== 0) store.setUsdToNokRate(profile.usdToNokRate);
}
