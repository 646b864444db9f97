// The rules behind the account-status banner, the rate-limit countdown and the low-balance
// notification, apart from any view.
import type { LowBalanceLevel, RateLimitInfo } from '../foundation/settingsStore';
import type { AccountStatus } from './accountStatus';
import type { BillingSettings } from './billingSettings';

export type AccountWarningSeverity = 'warn' | 'suspended' | 'collections';

export interface AccountWarning {
  severity: AccountWarningSeverity;
  titleKey: string;
  bodyKey: string;
  // The amount and days the body names.
  amountUsd: number;
  days: number;
}

type Limits = Pick<
  BillingSettings,
  | 'newAccountAgeDays'
  | 'newAccountSuspendUsd'
  | 'newAccountSuspendDays'
  | 'estAccountSuspendUsd'
  | 'estAccountSuspendDays'
  | 'estAccountCollectUsd'
  | 'estAccountCollectDays'
>;

const S = 'billing.suspension.';

export function chooseAccountWarning(status: AccountStatus | null, limits: Limits): AccountWarning | null {
  if (!status) return null;
  if (status.arrearsUsd <= 0 && !status.suspended && !status.inCollections) return null;
  const isNew = status.accountAgeDays < limits.newAccountAgeDays;
  if (status.inCollections) {
    return {
      severity: 'collections',
      titleKey: `${S}estCollectTitle`,
      bodyKey: `${S}estCollectBody`,
      amountUsd: limits.estAccountCollectUsd,
      days: limits.estAccountCollectDays,
    };
  }
  if (status.suspended) {
    return isNew
      ? {
          severity: 'suspended',
          titleKey: `${S}newSuspendedTitle`,
          bodyKey: `${S}newSuspendedBody`,
          amountUsd: limits.newAccountSuspendUsd,
          days: limits.newAccountSuspendDays,
        }
      : {
          severity: 'suspended',
          titleKey: `${S}estSuspendedTitle`,
          bodyKey: `${S}estSuspendedBody`,
          amountUsd: limits.estAccountSuspendUsd,
          days: limits.estAccountSuspendDays,
        };
  }
  const suspendAt = isNew ? limits.newAccountSuspendUsd : limits.estAccountSuspendUsd;
  if (status.arrearsUsd < suspendAt / 2) return null;
  return isNew
    ? {
        severity: 'warn',
        titleKey: `${S}newWarnTitle`,
        bodyKey: `${S}newWarnBody`,
        amountUsd: limits.newAccountSuspendUsd,
        days: limits.newAccountSuspendDays,
      }
    : {
        // "Unpaid charges have reached …" names what is owed, not the rule's threshold.
        severity: 'warn',
        titleKey: `${S}estWarnTitle`,
        bodyKey: `${S}estWarnBody`,
        amountUsd: status.arrearsUsd,
        days: limits.estAccountSuspendDays,
      };
}

export function fillWarningBody(text: string, warning: AccountWarning, formatAmount: (usd: number) => string): string {
  return text.replace('${amount}', formatAmount(warning.amountUsd)).replace('{days}', String(warning.days));
}

// Whole seconds left of a rate limit, rounded up, between 0 and the wait itself whatever the clock did.
export function rateLimitSecondsLeft(info: RateLimitInfo, now: number): number {
  const wait = typeof info.retryAfterSec === 'number' && Number.isFinite(info.retryAfterSec) ? info.retryAfterSec : 0;
  if (wait <= 0) return 0;
  const left = Math.ceil(wait - (now - info.setAt) / 1000);
  return Math.min(Math.ceil(wait), Math.max(0, left));
}

export const LOW_BALANCE_LEVEL_RANK: Record<LowBalanceLevel, number> = { ok: 0, warn: 1, critical: 2, empty: 3 };

export const LOW_BALANCE_TOAST_KEYS: Record<Exclude<LowBalanceLevel, 'ok'>, { title: string; body: string }> = {
  warn: { title: 'notifications.toastWarnTitle', body: 'notifications.toastWarnBody' },
  critical: { title: 'notifications.toastCriticalTitle', body: 'notifications.toastCriticalBody' },
  empty: { title: 'notifications.toastEmptyTitle', body: 'notifications.toastEmptyBody' },
};

// What a new level calls for: a notification of that level, a reset of the memory to `ok`, or nothing.
export function lowBalanceToastStep(
  level: LowBalanceLevel | null,
  lastToasted: LowBalanceLevel | null,
): { notify: Exclude<LowBalanceLevel, 'ok'> } | { reset: true } | null {
  if (level === null) return null;
  if (level === 'ok') return lastToasted !== null && lastToasted !== 'ok' ? { reset: true } : null;
  const lastRank = lastToasted === null ? -1 : LOW_BALANCE_LEVEL_RANK[lastToasted];
  if (LOW_BALANCE_LEVEL_RANK[level] <= lastRank) return null;
  return { notify: level };
}
