// Masking of secrets in anything a diagnostic or an error text shows: a value under a sensitive
// name is replaced whole, and raw text loses anything shaped like a token. Only presence and
// length survive.

const SENSITIVE_NAME = /token|secret|password|authorization|credential|cookie|key|jwt/i;
const JWT_SHAPE = /[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]{8,}\.[A-Za-z0-9_-]*/g;
const BEARER_VALUE = /(Bearer\s+)([^\s"',;]+)/gi;
// A run of 32 or more characters of an encoded secret that holds both letters and digits.
const OPAQUE_RUN = /[A-Za-z0-9+/_-]{32,}={0,2}/g;

export function maskLabel(length: number): string {
  return `[masked: ${length} chars]`;
}

function isOpaque(run: string): boolean {
  return /[A-Za-z]/.test(run) && /[0-9]/.test(run);
}

export function maskText(text: string): string {
  return text
    .replace(BEARER_VALUE, (_all, prefix: string, value: string) => prefix + maskLabel(value.length))
    .replace(JWT_SHAPE, (jwt) => maskLabel(jwt.length))
    .replace(OPAQUE_RUN, (run) => (isOpaque(run) ? maskLabel(run.length) : run));
}

function lengthOf(value: unknown): number {
  return typeof value === 'string' ? value.length : JSON.stringify(value ?? null).length;
}

export function maskValue(value: unknown): unknown {
  if (typeof value === 'string') return maskText(value);
  if (Array.isArray(value)) return value.map(maskValue);
  if (value !== null && typeof value === 'object') {
    const out: Record<string, unknown> = {};
    for (const [name, member] of Object.entries(value)) {
      out[name] = SENSITIVE_NAME.test(name) && member !== null ? maskLabel(lengthOf(member)) : maskValue(member);
    }
    return out;
  }
  return value;
}

// A body as a diagnostic may show it: JSON is masked member by member, anything else as raw text;
// the cut to `limit` characters comes after masking, so no half of a secret escapes it.
export function maskBody(body: string, limit?: number): string {
  let masked: string;
  try {
    const parsed: unknown = JSON.parse(body);
    masked = parsed !== null && typeof parsed === 'object' ? JSON.stringify(maskValue(parsed)) : maskText(body);
  } catch {
    masked = maskText(body);
  }
  return limit === undefined ? masked : masked.slice(0, limit);
}
