import { describe, expect, it } from 'vitest';
import { translate } from '../foundation/i18n';
import { classifyChatError, readStreamError, redactSecrets, retryAfterSeconds } from './chatErrors';

const t = (key: string) => translate('en', key);

describe('classifyChatError', () => {
  const apiError = (body: string) => `${t('chat.apiError')}: ${body}`;
  it.each([
    [
      'routing on the proxy',
      '{"type":"auth_error","message":"No Provider API Key for openai"}',
      true,
      t('chat.routingTransientError'),
    ],
    [
      'the same body on the direct route',
      '{"type":"auth_error","message":"No Provider API Key for openai"}',
      false,
      t('chat.noApiKey'),
    ],
    ['switch to credits on the proxy', 'AUTH_ERROR: switch to credits', true, t('chat.routingTransientError')],
    ['model not allowed', 'Model not allowed for credit customers', true, t('chat.modelNotAllowed')],
    ['customer type code', 'forbidden_for_customer_type', false, t('chat.modelNotAllowed')],
    ['unknown model with "model:"', 'not_found_error model: gpt-9', true, t('chat.modelNotFound')],
    [
      'unknown model with the quoted word',
      '{"type":"not_found_error","param":"model"}',
      false,
      t('chat.modelNotFound'),
    ],
    ['not found without the model', 'not_found_error: no such route', true, apiError('not_found_error: no such route')],
    ['invalid authorization header', 'Invalid Authorization header', false, t('chat.noApiKey')],
    ['nothing matches, text kept as given', 'Upstream Exploded', true, apiError('Upstream Exploded')],
    ['empty text', '', true, apiError('')],
  ])('%s', (_name, text, isProxyMode, expected) => {
    expect(classifyChatError(text, { isProxyMode, t })).toBe(expected);
  });
});

describe('retryAfterSeconds', () => {
  const payload = (body: unknown) => JSON.stringify({ status: 429, body: JSON.stringify(body) });
  it.each<[string, Parameters<typeof retryAfterSeconds>[0], number]>([
    ['nothing', undefined, 60],
    ['header object', { 'retry-after': '30' }, 30],
    ['header in capitals', { 'RETRY-AFTER': '12' }, 12],
    ['a date in the header', { 'Retry-After': 'Wed, 21 Oct 2026 07:28:00 GMT' }, 60],
    ['zero', { 'retry-after': '0' }, 60],
    ['header capped', { 'retry-after': '99999' }, 3600],
    ['body retry_after rounded up', payload({ retry_after: 7.2 }), 8],
    ['body retry_after capped', payload({ retry_after: 7200 }), 3600],
    ['body retryAfter', payload({ retryAfter: 5 }), 5],
    ['body without a delay', payload({ error: 'slow down' }), 60],
    ['body not JSON', JSON.stringify({ status: 429, body: 'slow down' }), 60],
    ['payload headers first', JSON.stringify({ headers: { 'retry-after': '9' }, body: '{"retry_after":3}' }), 9],
    ['negative', payload({ retry_after: -4 }), 60],
    ['payload not JSON', 'oops', 60],
  ])('%s', (_name, source, expected) => {
    expect(retryAfterSeconds(source)).toBe(expected);
  });
});

it('reads the three forms of a stream error payload', () => {
  expect(readStreamError('{"status":402,"body":"{\\"error\\":1}"}')).toEqual({
    status: 402,
    body: '{"error":1}',
    kind: '',
  });
  expect(readStreamError('{"kind":"stream_io","detail":"reset"}')).toEqual({
    status: 0,
    body: 'reset',
    kind: 'stream_io',
  });
  expect(readStreamError('not json')).toEqual({ status: 0, body: 'not json', kind: '' });
  expect(readStreamError('{"status":"500"}')).toEqual({ status: 0, body: '{"status":"500"}', kind: '' });
});

it.each([
  [
    'an echoed provider key',
    'Incorrect API key provided: sk-proj-****abcd.',
    'Incorrect API key provided: [redacted].',
  ],
  ['a bearer token', '{"auth":"Bearer eyJhbGciOi.J9.x-y_z"}', '{"auth":"Bearer [redacted]"}'],
  ['the held key wherever it stands', 'key=myprivatekey1 rejected', 'key=[redacted] rejected'],
  ['plain text stays', 'rate limited', 'rate limited'],
])('masks %s before logging', (_name, text, expected) => {
  expect(redactSecrets(text, ['myprivatekey1'])).toBe(expected);
});
