// The account's payment standing and its signup bonuses, read from the account service.
import { useEffect, useState } from 'react';
import { apiRequest } from '../foundation/apiRequest';
import { getAccessToken } from '../account';

export interface BonusGrant {
  bonusType: 'credit' | 'api';
  grantedUsd: number;
  consumedUsd: number;
  remainingUsd: number;
  fullyConsumed: boolean;
}

export interface AccountStatus {
  accountAgeDays: number;
  arrearsUsd: number;
  suspended: boolean;
  inCollections: boolean;
  bonusGrants: BonusGrant[];
  fetchedAt: number;
}

type ServerObject = Record<string, unknown>;

const isObject = (value: unknown): value is ServerObject =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

// The first of the keys that is present and not null.
function pick(server: ServerObject, ...keys: string[]): unknown {
  for (const key of keys) if (server[key] !== undefined && server[key] !== null) return server[key];
  return undefined;
}

// A JSON number as it is, a numeric text as its number, anything else not a number.
function toNumber(value: unknown): number {
  if (typeof value === 'number') return value;
  if (typeof value === 'string' && value.trim() !== '') return Number(value);
  if (typeof value === 'boolean') return Number(value);
  return NaN;
}

const truthy = (value: unknown) => value !== false && value !== 0 && value !== '' && value !== null;

function numberOr(server: ServerObject, fallback: number, ...keys: string[]): number {
  const value = pick(server, ...keys);
  return value === undefined ? fallback : toNumber(value);
}

// An unreadable amount owed counts as nothing owed, so no banner ever names "NaN".
const finiteOrZero = (value: number) => (Number.isFinite(value) ? value : 0);

function flag(server: ServerObject, ...keys: string[]): boolean {
  const value = pick(server, ...keys);
  return value === undefined ? false : truthy(value);
}

export function parseBonusGrants(server: ServerObject): BonusGrant[] {
  const items = [
    ...(Array.isArray(server.bonus_grants) ? server.bonus_grants : []),
    ...(Array.isArray(server.BonusGrants) ? server.BonusGrants : []),
  ];
  const grants: BonusGrant[] = [];
  for (const item of items) {
    if (!isObject(item)) continue;
    const type = pick(item, 'bonus_type', 'BonusType');
    const bonusType = typeof type === 'string' ? type.toLowerCase() : '';
    if (bonusType !== 'credit' && bonusType !== 'api') continue;
    const grantedUsd = numberOr(item, 0, 'granted_usd', 'GrantedUsd');
    const consumedUsd = numberOr(item, 0, 'consumed_usd', 'ConsumedUsd');
    const remainingUsd = numberOr(item, Math.max(0, grantedUsd - consumedUsd), 'remaining_usd', 'RemainingUsd');
    const consumed = pick(item, 'fully_consumed', 'FullyConsumed');
    grants.push({
      bonusType,
      grantedUsd,
      consumedUsd,
      remainingUsd,
      fullyConsumed: consumed === undefined ? remainingUsd <= 0 : truthy(consumed),
    });
  }
  return grants;
}

export function parseAccountStatus(body: string, fetchedAt = Date.now()): AccountStatus | null {
  let server: unknown;
  try {
    server = JSON.parse(body);
  } catch {
    return null;
  }
  if (!isObject(server)) return null;
  const accountAgeDays = numberOr(server, 0, 'account_age_days', 'AccountAgeDays');
  if (!Number.isFinite(accountAgeDays)) return null;
  return {
    accountAgeDays,
    arrearsUsd: finiteOrZero(numberOr(server, 0, 'arrears_usd', 'ArrearsUsd')),
    suspended: flag(server, 'suspended', 'Suspended'),
    inCollections: flag(server, 'in_collections', 'InCollections'),
    bonusGrants: parseBonusGrants(server),
    fetchedAt,
  };
}

export async function fetchAccountStatus(): Promise<AccountStatus | null> {
  try {
    const token = await getAccessToken();
    if (!token) return null;
    const response = await apiRequest('/api/me/account-status', { auth: token });
    if (response.status < 200 || response.status > 299) return null;
    return parseAccountStatus(response.body);
  } catch {
    return null;
  }
}

// The status read once when the view mounts; null until then and after a failure.
export function useAccountStatus(): AccountStatus | null {
  const [status, setStatus] = useState<AccountStatus | null>(null);
  useEffect(() => {
    let mounted = true;
    fetchAccountStatus().then(
      (read) => {
        if (mounted) setStatus(read);
      },
      () => {},
    );
    return () => {
      mounted = false;
    };
  }, []);
  return status;
}
