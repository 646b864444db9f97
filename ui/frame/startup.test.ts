import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createSettingsStore, type SettingsStore } from '../foundation/settingsStore';
import type { UserProfile } from '../account';
import { applyProfile, runStartupSequence } from './startup';

// The account as start-up meets it: each call is recorded, and a test decides the answers.
const account = vi.hoisted(() => ({
  calls: [] as string[],
  signedIn: true,
  profiles: [] as (object | null)[],
  proxyKey: 'sk-fetched' as string | null,
}));
vi.mock('../account', async (original) => ({
  ...(await original<object>()),
  isAuthenticated: async () => account.signedIn,
  startSilentRenewTimer: () => void account.calls.push('renew timer'),
  syncUserIdFromIdToken: async () => void account.calls.push('user id'),
  fetchCorvinaKey: async () => {
    account.calls.push('proxy key');
    return account.proxyKey;
  },
  fetchProfile: async () => {
    account.calls.push(`profile at ${Date.now()}`);
    return account.profiles.shift() ?? null;
  },
}));
vi.mock('../foundation/exchangeRates', () => ({ fetchExchangeRates: async () => void account.calls.push('rates') }));
vi.mock('../foundation/apiSettingsSync', () => ({
  bootstrapApiSettings: async () => void account.calls.push('account settings'),
}));
vi.mock('../foundation/persistence', async (original) => ({
  ...(await original<object>()),
  loadSetting: async () => null,
}));
vi.mock('../foundation/settingsStore', async (original) => ({
  ...(await original<object>()),
  hydrateSecretsFromKeychain: async () => void account.calls.push('keyring'),
}));

let store: SettingsStore;
beforeEach(() => {
  localStorage.clear();
  store = createSettingsStore();
});

// Without `lowBalanceLevel` unless a case gives it, as an account answer without the field.
const profile = (fields: Partial<UserProfile> = {}): UserProfile =>
  ({
    creditBalance: 12.5,
    email: '',
    name: '',
    userId: '',
    bonusRemainingUsd: 0,
    totalAvailableUsd: 12.5,
    enterpriseDiscountPct: null,
    enterpriseDiscountReason: null,
    enterpriseDiscountSetAt: null,
    firstPurchaseAt: null,
    preferredLanguage: null,
    preferredCurrency: null,
    isAgent: false,
    ownAgentCode: null,
    agentApplicationStatus: 'none',
    ...fields,
  }) as UserProfile;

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

describe('start-up of a user with an access token', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'Date'], now: 0 });
    account.calls = [];
    account.signedIn = true;
    account.profiles = [];
    account.proxyKey = 'sk-fetched';
    store.setState({ syncProviderKeysFromQuarn: async () => void account.calls.push('provider keys') } as never);
  });
  afterEach(() => vi.useRealTimers());

  const profileCalls = () => account.calls.filter((c) => c.startsWith('profile'));

  it('renews, marks the user signed in and welcomed back, fetches the proxy key, rates, profile and settings in order', async () => {
    account.profiles = [profile({ creditBalance: 3 })];
    await runStartupSequence(store);
    expect(account.calls).toEqual([
      'keyring',
      'renew timer',
      'user id',
      'proxy key',
      'rates',
      'profile at 0',
      'provider keys',
      'account settings',
    ]);
    expect(store.getState()).toMatchObject({
      isConnectedToTamrik: true,
      welcomeBackPending: true,
      corvinaApiKey: 'sk-fetched',
      creditBalance: 3,
    });
  });

  it('asks for no proxy key when one is held', async () => {
    store.setState({ corvinaApiKey: 'sk-held' });
    await runStartupSequence(store);
    expect(account.calls).not.toContain('proxy key');
    expect(store.getState().corvinaApiKey).toBe('sk-held');
  });

  it.each([
    { name: 'the first retry succeeds', profiles: [null, profile({ creditBalance: 4 })], at: [0, 2000], balance: 4 },
    {
      name: 'the second retry succeeds',
      profiles: [null, null, profile({ creditBalance: 5 })],
      at: [0, 2000, 7000],
      balance: 5,
    },
    { name: 'every attempt fails', profiles: [], at: [0, 2000, 7000], balance: 0 },
  ])(
    'retries the profile 2 s and 7 s after the first attempt, stopping at the first success: $name',
    async ({ profiles, at, balance }) => {
      account.profiles = [...profiles];
      await runStartupSequence(store);
      await vi.advanceTimersByTimeAsync(60_000);
      expect(profileCalls()).toEqual(at.map((ms) => `profile at ${ms}`));
      expect(store.getState().creditBalance).toBe(balance);
    },
  );

  it('stops retrying once the user has logged out', async () => {
    await runStartupSequence(store);
    await vi.advanceTimersByTimeAsync(2000);
    expect(profileCalls()).toEqual(['profile at 0', 'profile at 2000']);
    account.signedIn = false;
    await vi.advanceTimersByTimeAsync(60_000);
    expect(profileCalls()).toEqual(['profile at 0', 'profile at 2000']);
  });

  it('does none of it without an access token', async () => {
    account.signedIn = false;
    await runStartupSequence(store);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(account.calls).toEqual(['keyring']);
    expect(store.getState().isConnectedToTamrik).toBe(false);
  });
});
