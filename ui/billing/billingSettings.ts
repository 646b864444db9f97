// The account service's billing parameters for the signed-in user: read tolerantly, kept for an hour in
// this window's memory, one read shared by every caller that asks while it runs. It never fails: signed
// out, unreachable or unreadable all give the built-in defaults, recognisable by `fetchedAt` 0.
import { useEffect, useState } from 'react';
import { apiRequest } from '../foundation/apiRequest';
import { getAccessToken } from '../account';
import { useSettingsStore } from '../foundation/settingsStore';

export type CustomerType = 'credit' | 'api';

export interface BillingSettings {
  tamrikMarginPct: number;
  savingsShareTamrik: number;
  savingsShareCustomer: number;
  minBalanceForRequest: number;
  customerType: CustomerType;
  signupBonusCreditUsd: number;
  signupBonusApiUsd: number;
  creditBonusMaxPerCallUsd: number;
  minCreditPurchaseUsd: number;
  autotopupTriggerUsd: number;
  autotopupAmountUsd: number;
  newAccountAgeDays: number;
  newAccountSuspendUsd: number;
  newAccountSuspendDays: number;
  estAccountSuspendUsd: number;
  estAccountSuspendDays: number;
  estAccountCollectUsd: number;
  estAccountCollectDays: number;
  auditLogRetentionYears: number;
  lowBalanceCriticalUsd: number | null;
  lowBalanceWarnUsd: number | null;
  fetchedAt: number;
}

export const BILLING_SETTINGS_TTL_MS = 3_600_000;

export const BILLING_SETTINGS_ENDPOINTS = ['/api/me/billing-settings', '/api/billing/settings'] as const;

export function defaultBillingSettings(): BillingSettings {
  return {
    tamrikMarginPct: 0,
    savingsShareTamrik: 0.4,
    savingsShareCustomer: 0.6,
    minBalanceForRequest: 0.01,
    customerType: 'credit',
    signupBonusCreditUsd: 1,
    signupBonusApiUsd: 10,
    creditBonusMaxPerCallUsd: 0.25,
    minCreditPurchaseUsd: 5,
    autotopupTriggerUsd: 5,
    autotopupAmountUsd: 15,
    newAccountAgeDays: 30,
    newAccountSuspendUsd: 10,
    newAccountSuspendDays: 14,
    estAccountSuspendUsd: 50,
    estAccountSuspendDays: 30,
    estAccountCollectUsd: 100,
    estAccountCollectDays: 60,
    auditLogRetentionYears: 5,
    lowBalanceCriticalUsd: null,
    lowBalanceWarnUsd: null,
    fetchedAt: 0,
  };
}

type NumberField = Exclude<keyof BillingSettings, 'customerType' | 'fetchedAt'>;

// Each number field with its snake_case and PascalCase server keys, tried in this order.
const NUMBER_FIELDS: readonly [NumberField, string, string][] = [
  ['tamrikMarginPct', 'tamrik_margin_pct', 'TamrikMarginPct'],
  ['savingsShareTamrik', 'savings_share_tamrik', 'SavingsShareTamrik'],
  ['savingsShareCustomer', 'savings_share_customer', 'SavingsShareCustomer'],
  ['minBalanceForRequest', 'min_balance_for_request', 'MinBalanceForRequest'],
  ['signupBonusCreditUsd', 'signup_bonus_credit_usd', 'SignupBonusCreditUsd'],
  ['signupBonusApiUsd', 'signup_bonus_api_usd', 'SignupBonusApiUsd'],
  ['creditBonusMaxPerCallUsd', 'credit_bonus_max_per_call_usd', 'CreditBonusMaxPerCallUsd'],
  ['minCreditPurchaseUsd', 'min_credit_purchase_usd', 'MinCreditPurchaseUsd'],
  ['autotopupTriggerUsd', 'autotopup_trigger_usd', 'AutotopupTriggerUsd'],
  ['autotopupAmountUsd', 'autotopup_amount_usd', 'AutotopupAmountUsd'],
  ['newAccountAgeDays', 'new_account_age_days', 'NewAccountAgeDays'],
  ['newAccountSuspendUsd', 'new_account_suspend_usd', 'NewAccountSuspendUsd'],
  ['newAccountSuspendDays', 'new_account_suspend_days', 'NewAccountSuspendDays'],
  ['estAccountSuspendUsd', 'est_account_suspend_usd', 'EstAccountSuspendUsd'],
  ['estAccountSuspendDays', 'est_account_suspend_days', 'EstAccountSuspendDays'],
  ['estAccountCollectUsd', 'est_account_collect_usd', 'EstAccountCollectUsd'],
  ['estAccountCollectDays', 'est_account_collect_days', 'EstAccountCollectDays'],
  ['auditLogRetentionYears', 'audit_log_retention_years', 'AuditLogRetentionYears'],
  ['lowBalanceCriticalUsd', 'balance_critical_threshold_usd', 'BalanceCriticalThresholdUsd'],
  ['lowBalanceWarnUsd', 'balance_warn_threshold_usd', 'BalanceWarnThresholdUsd'],
];

const isFiniteNumber = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

export function pickCustomerType(server: Record<string, unknown>, fallback: CustomerType): CustomerType {
  const raw =
    server.customer_type === undefined || server.customer_type === null ? server.CustomerType : server.customer_type;
  if (raw === 'api' || raw === 'credit') return raw;
  if (raw !== undefined && raw !== null && raw !== '') {
    console.warn(
      `[billingSettings] pickCustomerType: unknown customer_type "${String(raw)}", falling back to "${fallback}"`,
    );
  }
  return fallback;
}

// The record built from one server object; unknown keys are ignored, bad fields keep their defaults.
export function readBillingSettings(server: Record<string, unknown>, fetchedAt: number): BillingSettings {
  const record = defaultBillingSettings();
  for (const [field, snake, pascal] of NUMBER_FIELDS) {
    if (isFiniteNumber(server[snake])) record[field] = server[snake];
    else if (isFiniteNumber(server[pascal])) record[field] = server[pascal];
  }
  record.customerType = pickCustomerType(server, 'credit');
  record.fetchedAt = fetchedAt;
  return record;
}

// One read from one endpoint: the record, or null on anything but a readable 200 answer.
export async function fetchBillingSettingsFrom(url: string, token: string): Promise<BillingSettings | null> {
  try {
    const response = await apiRequest(url, { auth: token });
    if (response.status !== 200) return null;
    const body: unknown = JSON.parse(response.body);
    if (typeof body !== 'object' || body === null || Array.isArray(body)) return null;
    return readBillingSettings(body as Record<string, unknown>, Date.now());
  } catch {
    return null;
  }
}

// Module state of this window. Every read carries a generation number: a read only lands in the cache
// when nothing newer has landed and the cache has not been cleared since it started, so an older answer
// never replaces a newer one, and one started for the previous user never reaches the next.
let cached: { record: BillingSettings; generation: number; owner: string } | null = null;
let inFlight: Promise<BillingSettings> | null = null;
let lastGeneration = 0;
let clearedAtGeneration = 0;

const currentOwner = () => useSettingsStore.getState().userEmail;

export function getCachedBillingSettings(): BillingSettings {
  if (cached && cached.owner === currentOwner()) return cached.record;
  return defaultBillingSettings();
}

export function invalidateBillingSettings(): void {
  cached = null;
  inFlight = null;
  clearedAtGeneration = lastGeneration;
}

// Called when the signed-in user changes (sign-in, logout, a refused renewal).
export const clearBillingSettingsCache = invalidateBillingSettings;

async function readSettings(generation: number): Promise<BillingSettings> {
  const owner = currentOwner();
  try {
    const token = await getAccessToken();
    if (!token) return defaultBillingSettings();
    for (const endpoint of BILLING_SETTINGS_ENDPOINTS) {
      const record = await fetchBillingSettingsFrom(endpoint, token);
      if (!record) continue;
      const newer = !cached || generation > cached.generation;
      if (newer && generation > clearedAtGeneration && owner === currentOwner()) {
        cached = { record, generation, owner };
      }
      return record;
    }
  } catch {
    // Falls through to the defaults.
  }
  return defaultBillingSettings();
}

export function getBillingSettings(force = false): Promise<BillingSettings> {
  if (!force) {
    if (cached && cached.owner === currentOwner() && Date.now() - cached.record.fetchedAt < BILLING_SETTINGS_TTL_MS) {
      return Promise.resolve(cached.record);
    }
    if (inFlight) return inFlight;
  } else {
    // The older request still runs to its end; its answer cannot replace this one's.
    invalidateBillingSettings();
  }
  const generation = ++lastGeneration;
  const request = readSettings(generation).finally(() => {
    if (inFlight === request) inFlight = null;
  });
  inFlight = request;
  return request;
}

// The record for a view: the cache or the defaults at once, the read's result once it has come.
export function useBillingSettings(): BillingSettings {
  const [settings, setSettings] = useState<BillingSettings>(getCachedBillingSettings);
  useEffect(() => {
    let mounted = true;
    getBillingSettings().then(
      (record) => {
        if (mounted) setSettings(record);
      },
      () => {},
    );
    return () => {
      mounted = false;
    };
  }, []);
  return settings;
}

// A change of the signed-in account (sign-in, logout, a refused renewal clears the connected flag)
// drops what was read for the previous one.
useSettingsStore.subscribe((state, previous) => {
  if (state.isConnectedToTamrik !== previous.isConnectedToTamrik || state.userEmail !== previous.userEmail) {
    invalidateBillingSettings();
  }
});

export type BalanceBand = 'critical' | 'low' | 'normal';

// The band of a balance by the two thresholds; both upper ends are strict.
export function balanceBand(
  balance: number,
  thresholds: Pick<BillingSettings, 'lowBalanceCriticalUsd' | 'lowBalanceWarnUsd'>,
): BalanceBand {
  const critical = thresholds.lowBalanceCriticalUsd;
  const warn = thresholds.lowBalanceWarnUsd;
  if (critical !== null && balance >= 0 && balance < critical) return 'critical';
  if (critical !== null && warn !== null && balance >= critical && balance < warn) return 'low';
  return 'normal';
}

// Text colour classes of the bands; normal keeps the screen's own colour.
export const BALANCE_BAND_TEXT: Record<BalanceBand, string> = {
  critical: 'text-corvina-danger',
  low: 'text-corvina-warning',
  normal: '',
};
