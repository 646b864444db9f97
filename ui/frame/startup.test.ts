import { beforeEach, describe, expect, it } from 'vitest';
import { createSettingsStore, type SettingsStore } from '../foundation/settingsStore';
import type { UserProfile } from '../foundation/neighbours/account';
import { applyProfile } from './startup';

let store: SettingsStore;
beforeEach(() => {
  localStorage.clear();
  store = createSettingsStore();
});

const profile = (fields: Partial<UserProfile> = {}): UserProfile => ({
  creditBalance: 12.5,
  email: '',
  name: '',
  preferredLanguage: null,
  preferredCurrency: null,
  ...fields,
});

describe('applyProfile', () => {
  it('takes the figures, and keeps the name and e-mail when the profile has none', () => {
    store.setState({ userEmail: 'kept@example.no', userName: 'Kept' });
    applyProfile(
      profile({ usdToNokRate: 10.5, agentApplicationStatus: 'approved', firstPurchaseAt: '2026-01-01' }),
      store,
    );
    const s = store.getState();
    expect([s.creditBalance, s.usdToNokRate, s.userEmail, s.userName]).toEqual([12.5, 10.5, 'kept@example.no', 'Kept']);
    expect([s.isAgent, s.ownAgentCode, s.agentApplicationStatus, s.firstPurchaseAt]).toEqual([
      false,
      null,
      'approved',
      '2026-01-01',
    ]);
  });

  it('sets a preferred language, and a profile naming no currency sets the currency back to auto', () => {
    store.setState({ currency: 'eur' });
    applyProfile(profile({ preferredLanguage: 'nb', preferredCurrency: 'auto' }), store);
    expect([store.getState().language, store.getState().currency]).toEqual(['nb', 'auto']);
  });

  it('clears the low-balance level only when the profile carries the field', () => {
    store.setState({ lowBalanceLevel: 'warn' });
    applyProfile(profile(), store);
    expect(store.getState().lowBalanceLevel).toBe('warn');
    applyProfile(profile({ lowBalanceLevel: null }), store);
    expect(store.getState().lowBalanceLevel).toBeNull();
  });

  it('leaves the exchange rate alone when the profile has none or zero', () => {
    const before = store.getState().usdToNokRate;
    applyProfile(profile({ usdToNokRate: 0 }), store);
    expect(store.getState().usdToNokRate).toBe(before);
  });
});
