// The signed-in account and its figures: identity, sign-in and welcome flags, credits, exchange rates,
// the enterprise discount and the agent programme.
import type { SliceGet, SliceSet } from './store';

export type LowBalanceLevel = 'ok' | 'warn' | 'critical' | 'empty';
export type AgentApplicationStatus = 'none' | 'pending' | 'approved' | 'rejected';

export interface AccountFields {
  userEmail: string;
  userName: string;
  isConnectedToTamrik: boolean;
  welcomeBackPending: boolean;
  welcomeCompleted: boolean;
  creditBalance: number;
  // False until the first balance of the session arrives: an unknown balance is not a low one.
  creditBalanceKnown: boolean;
  bonusRemainingUsd: number;
  firstPurchaseAt: string | null;
  totalAvailableUsd: number;
  lowBalanceLevel: LowBalanceLevel | null;
  lastToastedLowBalanceLevel: LowBalanceLevel | null;
  usdToNokRate: number;
  usdToNokRateFetchedAt: string | null;
  usdRates: Record<string, number>;
  enterpriseDiscountPct: number | null;
  enterpriseDiscountReason: string | null;
  enterpriseDiscountSetAt: string | null;
  isAgent: boolean;
  ownAgentCode: string | null;
  agentApplicationStatus: AgentApplicationStatus;
}

export interface AccountActions {
  setUserEmail(email: string): void;
  setUserName(name: string): void;
  setConnectedToTamrik(connected: boolean): void;
  setWelcomeBackPending(pending: boolean): void;
  setWelcomeCompleted(completed: boolean): void;
  setCreditBalance(balance: number): void;
  setFirstPurchaseAt(at: string | null): void;
  setLowBalanceLevel(level: LowBalanceLevel | null): void;
  setLastToastedLowBalanceLevel(level: LowBalanceLevel | null): void;
  setAgentStatus(isAgent: boolean, ownAgentCode: string | null, status: AgentApplicationStatus): void;
  setBonusAndTotalAvailable(bonus: number, total: number): void;
  setUsdToNokRate(rate: number): void;
  setUsdRates(rates: Record<string, unknown>): void;
  setEnterpriseDiscount(pct: number | null, reason?: string | null, setAt?: string | null): void;
}

export const DEFAULT_USD_RATES: Readonly<Record<string, number>> = { NOK: 9.25, SEK: 9.7, DKK: 6.55, EUR: 0.88 };

export function accountDefaults(): AccountFields {
  return {
    userEmail: '',
    userName: '',
    isConnectedToTamrik: false,
    welcomeBackPending: false,
    welcomeCompleted: false,
    creditBalance: 0,
    creditBalanceKnown: false,
    bonusRemainingUsd: 0,
    firstPurchaseAt: null,
    totalAvailableUsd: 0,
    lowBalanceLevel: null,
    lastToastedLowBalanceLevel: null,
    usdToNokRate: 9.25,
    usdToNokRateFetchedAt: null,
    usdRates: { ...DEFAULT_USD_RATES },
    enterpriseDiscountPct: null,
    enterpriseDiscountReason: null,
    enterpriseDiscountSetAt: null,
    isAgent: false,
    ownAgentCode: null,
    agentApplicationStatus: 'none',
  };
}

export function accountActions(set: SliceSet, get: SliceGet): AccountActions {
  return {
    setUserEmail: (userEmail) => set({ userEmail }),
    setUserName: (userName) => set({ userName }),
    setConnectedToTamrik: (isConnectedToTamrik) => set({ isConnectedToTamrik }),
    setWelcomeBackPending: (welcomeBackPending) => set({ welcomeBackPending }),
    setWelcomeCompleted: (welcomeCompleted) => set({ welcomeCompleted }),
    setCreditBalance: (creditBalance) => set({ creditBalance, creditBalanceKnown: true }),
    setFirstPurchaseAt: (firstPurchaseAt) => set({ firstPurchaseAt }),
    setLowBalanceLevel: (lowBalanceLevel) => set({ lowBalanceLevel }),
    setLastToastedLowBalanceLevel: (lastToastedLowBalanceLevel) => set({ lastToastedLowBalanceLevel }),
    setAgentStatus: (isAgent, ownAgentCode, agentApplicationStatus) =>
      set({ isAgent, ownAgentCode, agentApplicationStatus }),
    setBonusAndTotalAvailable: (bonusRemainingUsd, totalAvailableUsd) => set({ bonusRemainingUsd, totalAvailableUsd }),
    setUsdToNokRate: (rate) => {
      if (typeof rate !== 'number' || !Number.isFinite(rate) || rate <= 0) {
        console.warn('[settingsStore] setUsdToNokRate: ignoring invalid rate ' + String(rate));
        return;
      }
      // One NOK rate: the copy the amounts are shown with follows the account's figure.
      set({
        usdToNokRate: rate,
        usdToNokRateFetchedAt: new Date().toISOString(),
        usdRates: { ...get().usdRates, NOK: rate },
      });
    },
    setUsdRates: (rates) => {
      const taken: Record<string, number> = {};
      for (const [code, rate] of Object.entries(rates)) {
        if (typeof rate === 'number' && Number.isFinite(rate) && rate > 0) taken[code.toUpperCase()] = rate;
      }
      if (Object.keys(taken).length === 0) return;
      set({ usdRates: { ...get().usdRates, ...taken } });
    },
    setEnterpriseDiscount: (enterpriseDiscountPct, reason, setAt) =>
      set({
        enterpriseDiscountPct,
        enterpriseDiscountReason: reason ?? null,
        enterpriseDiscountSetAt: setAt ?? null,
      }),
  };
}
