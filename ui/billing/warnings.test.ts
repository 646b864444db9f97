import { describe, expect, it } from 'vitest';
import type { LowBalanceLevel } from '../foundation/settingsStore';
import { parseAccountStatus } from './accountStatus';
import { defaultBillingSettings } from './billingSettings';
import { chooseAccountWarning, fillWarningBody, lowBalanceToastStep, rateLimitSecondsLeft } from './warnings';

const limits = defaultBillingSettings();
const status = (fields: Record<string, unknown>) => parseAccountStatus(JSON.stringify(fields), 1);
const usd = (amount: number) => `${amount.toFixed(4)} USD`;

describe('account status', () => {
  it('reads both grant lists, lower-cases the type and drops what it cannot read', () => {
    const read = status({
      account_age_days: '12',
      ArrearsUsd: 3,
      suspended: 0,
      InCollections: 'yes',
      bonus_grants: [{ bonus_type: 'credit', granted_usd: 1, consumed_usd: 0.25 }, null, { bonus_type: 'gift' }],
      BonusGrants: [{ BonusType: 'API', GrantedUsd: 10, ConsumedUsd: 10 }],
    });
    expect(read).toEqual({
      accountAgeDays: 12,
      arrearsUsd: 3,
      suspended: false,
      inCollections: true,
      fetchedAt: 1,
      bonusGrants: [
        { bonusType: 'credit', grantedUsd: 1, consumedUsd: 0.25, remainingUsd: 0.75, fullyConsumed: false },
        { bonusType: 'api', grantedUsd: 10, consumedUsd: 10, remainingUsd: 0, fullyConsumed: true },
      ],
    });
  });

  it.each([
    ['an age that is no number', { account_age_days: 'abc' }],
    ['a list', []],
  ])('is absent for %s', (_name, body) => {
    expect(parseAccountStatus(JSON.stringify(body))).toBeNull();
  });
  it('is absent for a body that is not JSON', () => expect(parseAccountStatus('<html>')).toBeNull());
});

describe('account-status banner rule', () => {
  it.each([
    ['arrears 4 on a new account', { account_age_days: 10, arrears_usd: 4 }, null],
    [
      'arrears 5 on a new account',
      { account_age_days: 10, arrears_usd: 5 },
      ['warn', 'billing.suspension.newWarnTitle', '10.0000 USD', 14],
    ],
    [
      'arrears 30 on an established account (names what is owed)',
      { account_age_days: 200, arrears_usd: 30 },
      ['warn', 'billing.suspension.estWarnTitle', '30.0000 USD', 30],
    ],
    ['arrears 20 on an established account', { account_age_days: 200, arrears_usd: 20 }, null],
    [
      'suspended on a new account',
      { account_age_days: 5, suspended: true },
      ['suspended', 'billing.suspension.newSuspendedTitle', '10.0000 USD', 14],
    ],
    [
      'suspended on an established account',
      { account_age_days: 90, suspended: true },
      ['suspended', 'billing.suspension.estSuspendedTitle', '50.0000 USD', 30],
    ],
    [
      'in collections on a new account',
      { account_age_days: 5, in_collections: true, suspended: true },
      ['collections', 'billing.suspension.estCollectTitle', '100.0000 USD', 60],
    ],
    ['nothing owed', { account_age_days: 5, arrears_usd: 0 }, null],
    ['an unreadable amount owed', { account_age_days: 200, arrears_usd: 'lots' }, null],
  ])('%s', (_name, body, expected) => {
    const warning = chooseAccountWarning(status(body), limits);
    if (expected === null) return expect(warning).toBeNull();
    expect([warning!.severity, warning!.titleKey, usd(warning!.amountUsd), warning!.days]).toEqual(expected);
  });

  it('fills the body with the amount and days; texts without them stay', () => {
    const warning = chooseAccountWarning(status({ account_age_days: 200, arrears_usd: 37.5 }), limits)!;
    expect(
      fillWarningBody(
        'Unpaid charges have reached ${amount}. Settle within {days} days to avoid suspension.',
        warning,
        usd,
      ),
    ).toBe('Unpaid charges have reached 37.5000 USD. Settle within 30 days to avoid suspension.');
    expect(fillWarningBody('Pay outstanding balance to continue.', warning, usd)).toBe(
      'Pay outstanding balance to continue.',
    );
  });
});

describe('rate-limit countdown', () => {
  const setAt = 1_000_000;
  it.each([
    ['just set', 0, 5],
    ['2.5 s later', 2500, 3],
    ['3.2 s later', 3200, 2],
    ['at the end', 5000, 0],
    ['long after', 60_000, 0],
    ['with the clock moved back an hour', -3_600_000, 5],
    ['with the clock moved back 1 ms', -1, 5],
  ])('%s', (_name, elapsed, left) => {
    expect(rateLimitSecondsLeft({ retryAfterSec: 5, setAt }, setAt + elapsed)).toBe(left);
  });
  it('ends at once without a wait', () => {
    expect(rateLimitSecondsLeft({ setAt }, setAt)).toBe(0);
    expect(rateLimitSecondsLeft({ retryAfterSec: Number.NaN, setAt }, setAt)).toBe(0);
  });
});

describe('low-balance notification rule', () => {
  function run(levels: LowBalanceLevel[], start: LowBalanceLevel | null = null) {
    let last = start;
    const shown: string[] = [];
    for (const level of levels) {
      const step = lowBalanceToastStep(level, last);
      if (step && 'notify' in step) {
        shown.push(step.notify);
        last = step.notify;
      } else if (step) {
        shown.push('reset');
        last = 'ok';
      }
    }
    return shown;
  }
  it.each([
    [
      ['warn', 'critical', 'warn', 'ok', 'warn'],
      ['warn', 'critical', 'reset', 'warn'],
    ],
    [['empty', 'critical'], ['empty']],
    [['ok', 'ok'], []],
  ] as [LowBalanceLevel[], string[]][])('%j gives %j', (levels, shown) => {
    expect(run(levels)).toEqual(shown);
  });
  it('does nothing without a level', () => expect(lowBalanceToastStep(null, 'warn')).toBeNull());
});
