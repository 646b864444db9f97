// Asking the maker's service for the newest release, and comparing versions.
import { apiRequest } from '../../foundation/apiRequest';

export interface UpdateInfo {
  version: string;
  publishedUtc: string;
  downloadUrl: string;
  releaseNotes?: string;
  sha256?: string;
}

export async function fetchLatestVersion(): Promise<UpdateInfo | null> {
  let status: number;
  let body: string;
  try {
    const response = await apiRequest('/api/kvx/latest-version');
    ({ status, body } = response);
  } catch {
    return null;
  }
  if (status === 404 || status < 200 || status >= 300) return null;
  let parsed: unknown;
  try {
    parsed = JSON.parse(body);
  } catch {
    return null;
  }
  if (typeof parsed !== 'object' || parsed === null || Array.isArray(parsed)) return null;
  const record = parsed as Record<string, unknown>;
  const { version, downloadUrl } = record;
  if (typeof version !== 'string' || version === '' || typeof downloadUrl !== 'string' || downloadUrl === '')
    return null;
  const info: UpdateInfo = {
    version,
    publishedUtc: typeof record.publishedUtc === 'string' ? record.publishedUtc : '',
    downloadUrl,
  };
  if (typeof record.releaseNotes === 'string') info.releaseNotes = record.releaseNotes;
  if (typeof record.sha256 === 'string') info.sha256 = record.sha256;
  return info;
}

// Leading blanks, one sign and digits; what follows the digits is ignored. Null when there are no digits.
function leadingWholeNumber(part: string): number | null {
  const match = /^\s*[+-]?(\d+)/.exec(part);
  return match ? Number.parseInt(match[0], 10) : null;
}

// Pairwise from the left; a missing part counts as zero.
function compareParts<T extends number | bigint>(a: readonly T[], b: readonly T[], zero: T): number {
  const n = Math.max(a.length, b.length);
  for (let i = 0; i < n; i++) {
    const l = a[i] ?? zero;
    const r = b[i] ?? zero;
    if (l !== r) return l > r ? 1 : -1;
  }
  return 0;
}

// Whether `candidate` is a later version than `current`; a part without a leading number makes it false.
export function isNewerVersion(current: string, candidate: string): boolean {
  const read = (text: string) => text.split('.').map(leadingWholeNumber);
  const a = read(current);
  const b = read(candidate);
  if (a.includes(null) || b.includes(null)) return false;
  return compareParts(b as number[], a as number[], 0) > 0;
}

// The host's own rule for the pending update it installs: white space around a part and one "+" are
// allowed, anything else than digits (or a number beyond 64 bits) counts as 0.
const MAX_PART = (1n << 64n) - 1n;
function hostPart(part: string): bigint {
  let text = part.trim();
  if (text.startsWith('+')) text = text.slice(1);
  if (!/^\d+$/.test(text)) return 0n;
  const value = BigInt(text);
  return value > MAX_PART ? 0n : value;
}

export function hostFindsNewer(current: string, candidate: string): boolean {
  const read = (text: string) => text.split('.').map(hostPart);
  return compareParts(read(candidate), read(current), 0n) > 0;
}
