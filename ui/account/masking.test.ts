import { describe, expect, it } from 'vitest';
import { maskBody, maskText, maskValue } from './masking';

const JWT = 'eyJhbGciOiJSUzI1NiJ9.eyJzdWIiOiJ1c2VyLTEiLCJlbWFpbCI6ImtAeC5ubyJ9.c2lnbmF0dXJlLXZhbHVlLWhlcmU';
const OPAQUE = 'ck_live_8f3a9b2c7d1e4f5a6b7c8d9e0f1a2b3c';

describe('masking', () => {
  it.each([
    ['a value under a sensitive name', { access_token: 'abc' }, { access_token: '[masked: 3 chars]' }],
    [
      'any case and part of a name',
      { corvinaKey: 'k-123', Set_Cookie: 'x' },
      { corvinaKey: '[masked: 5 chars]', Set_Cookie: '[masked: 1 chars]' },
    ],
    ['a whole object under a sensitive name', { credentials: { user: 'a' } }, { credentials: '[masked: 12 chars]' }],
    ['a number under a sensitive name', { apiKeyCount: 3 }, { apiKeyCount: '[masked: 1 chars]' }],
    ['strings inside arrays', { list: [JWT, 'plain'] }, { list: [`[masked: ${JWT.length} chars]`, 'plain'] }],
    ['ordinary fields', { email: 'k@x.no', balance: 12.5, id: 'u-1' }, { email: 'k@x.no', balance: 12.5, id: 'u-1' }],
    ['null under a sensitive name', { refresh_token: null }, { refresh_token: null }],
  ])('%s', (_name, input, expected) => {
    expect(maskValue(input)).toEqual(expected);
  });

  it.each([
    ['a bearer value', 'Authorization: Bearer abc.def', 'Authorization: Bearer [masked: 7 chars]'],
    ['a JWT in prose', `got ${JWT} back`, `got [masked: ${JWT.length} chars] back`],
    ['a long opaque run', `key=${OPAQUE}`, `key=[masked: ${OPAQUE.length} chars]`],
    ['a long run of letters only', 'a'.repeat(40), 'a'.repeat(40)],
    ['a short id', 'user 12345', 'user 12345'],
  ])('raw text: %s', (_name, input, expected) => {
    expect(maskText(input)).toBe(expected);
  });

  it('masks before cutting, so no start of a secret survives the cut', () => {
    const body = JSON.stringify({ corvinaKey: OPAQUE, note: 'x'.repeat(600) });
    const preview = maskBody(body, 500);
    expect(preview).toHaveLength(500);
    expect(preview).not.toContain(OPAQUE.slice(0, 8));
    expect(maskBody(`<html>${JWT}</html>`, 20)).toBe(`<html>[masked: ${JWT.length} chars]`.slice(0, 20));
  });
});
