// Small helpers shared by the stand-in's route modules.
import { createHash, randomBytes } from 'node:crypto';

export const json = (status, value, headers = {}) => ({
  status,
  headers: { 'content-type': 'application/json; charset=utf-8', ...headers },
  body: Buffer.from(JSON.stringify(value)),
});

export const text = (status, value, type = 'text/plain; charset=utf-8', headers = {}) => ({
  status,
  headers: { 'content-type': type, ...headers },
  body: Buffer.from(value),
});

export const noContent = (headers = {}) => ({ status: 204, headers, body: Buffer.alloc(0) });

export const base64url = (bytes) => Buffer.from(bytes).toString('base64url');
export const s256 = (verifier) => createHash('sha256').update(verifier, 'utf8').digest('base64url');
export const token = (prefix, bytes = 32) => `${prefix}${randomBytes(bytes).toString('base64url')}`;

// A seeded generator, so a failing run can be repeated piece for piece.
export function rng(seed) {
  let a = seed >>> 0 || 1;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

// The bearer value of an Authorization header, or null.
export function bearer(headers) {
  const value = headers.authorization;
  if (typeof value !== 'string') return null;
  const match = /^Bearer\s+(\S+)\s*$/i.exec(value);
  return match ? match[1] : null;
}

export function parseBody(req, raw) {
  const type = String(req.headers['content-type'] ?? '').toLowerCase();
  const textBody = raw.toString('utf8');
  if (type.includes('application/x-www-form-urlencoded')) return Object.fromEntries(new URLSearchParams(textBody));
  if (type.includes('json') || (textBody.startsWith('{') && !type.includes('multipart'))) {
    try {
      return JSON.parse(textBody);
    } catch {
      return undefined;
    }
  }
  return undefined;
}

export const nowIso = () => new Date().toISOString();
