import { httpResponse, type FakeHost } from '../host/fakeHost';
import type { ApiRequest, ApiResponse } from '../host';

type Tokens = typeof import('./designTokens');

const MINUTE = 60_000;
const root = document.documentElement;
const colour = (name: string) => root.style.getPropertyValue(`--color-${name}`);
const focus = () => window.dispatchEvent(new Event('focus'));
// Lets the focus handler's fetch and its application finish.
const settle = () => vi.advanceTimersByTimeAsync(0);

let host: FakeHost;
let requests: ApiRequest[];
let answer: (req: ApiRequest) => ApiResponse;
let tokens: Tokens;

beforeEach(async () => {
  vi.useFakeTimers({ now: new Date('2026-03-01T08:00:00Z') });
  // A colour check that, like the engine's, refuses anything that is not a single colour value.
  vi.stubGlobal('CSS', {
    supports: (_property: string, value: string) => /^(#[0-9a-f]{3,8}|rgb\([\d\s,]+\)|[a-z]+)$/i.test(value),
  });
  root.removeAttribute('style');
  localStorage.clear();
  // Each test is a fresh page: a new module instance with no cache and a fresh focus clock.
  vi.resetModules();
  host = (await import('../host/fakeHost')).installFakeHost();
  answer = () => httpResponse(404);
  requests = host.scriptHttp((req) => answer(req));
  tokens = await import('./designTokens');
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

it('fetches publicly from the web base and applies only brand colour names with colour values', async () => {
  answer = () =>
    httpResponse(200, {
      tokens: {
        'corvina-accent': '#ff6600',
        corvina: '#000000',
        'corvina-a-b-c-d': '#111111',
        'corvina-Dark': '#222222',
        'other-accent': '#333333',
        'corvina-success': '',
        'corvina-light-muted': 'rgb(1, 2, 3)',
        'corvina-warning': 'red; background: url(https://evil.example/x)',
        'corvina-danger': 42,
      },
    });
  await tokens.bootstrapDesignTokens();
  expect(requests).toEqual([
    {
      url: 'https://tamrik.no/api/design-tokens?app=kvx',
      method: 'GET',
      headers: { Accept: 'application/json' },
      body: null,
    },
  ]);
  expect(colour('corvina-accent')).toBe('#ff6600');
  expect(colour('corvina-light-muted')).toBe('rgb(1, 2, 3)');
  expect(root.getAttribute('style')!.match(/--color-/g)).toHaveLength(2);
});

it('takes the whole answer as the set when it holds no tokens object', async () => {
  answer = () => httpResponse(200, { tokens: null, 'corvina-accent': 'blue' });
  await tokens.bootstrapDesignTokens();
  expect(colour('corvina-accent')).toBe('blue');
  expect(colour('tokens')).toBe('');
});

it.each([
  ['a JSON text', httpResponse(200, '"corvina"'), '[designTokens] parse error:'],
  ['a number', httpResponse(200, '5'), '[designTokens] parse error:'],
  ['a body that is not JSON', httpResponse(200, '<html>'), '[designTokens] parse error:'],
  ['status 500', httpResponse(500), '[designTokens] /api/design-tokens returned 500'],
  ['a 304 without a cache', httpResponse(304), '[designTokens] /api/design-tokens returned 304'],
])('leaves the colours alone on %s', async (_name, response, warning) => {
  answer = () => response;
  await tokens.bootstrapDesignTokens();
  expect(root.getAttribute('style') ?? '').toBe('');
  expect(console.warn).toHaveBeenCalledWith(warning, ...(warning.endsWith(':') ? [expect.anything()] : []));
});

it('is silent on 404 and warns when the command fails', async () => {
  await tokens.bootstrapDesignTokens();
  expect(console.warn).not.toHaveBeenCalled();
  answer = () => {
    throw 'Request failed: offline';
  };
  await tokens.bootstrapDesignTokens();
  expect(console.warn).toHaveBeenCalledWith('[designTokens] fetch error:', 'Request failed: offline');
});

it('refetches on focus at most every 5 minutes and only when the set is older than 15 minutes', async () => {
  answer = () => httpResponse(200, { tokens: { 'corvina-accent': '#ff6600' } }, { etag: '"v1"' });
  await tokens.bootstrapDesignTokens();
  const stop = tokens.installDesignTokensFocusSync();

  await vi.advanceTimersByTimeAsync(4 * MINUTE);
  focus();
  await settle();
  expect(requests).toHaveLength(1);

  // Someone else changes the property; a confirmed set is applied again.
  root.style.setProperty('--color-corvina-accent', '#000000');
  answer = () => httpResponse(304);
  await vi.advanceTimersByTimeAsync(12 * MINUTE);
  focus();
  await settle();
  expect(requests).toHaveLength(2);
  expect(requests[1].headers).toEqual({ Accept: 'application/json', 'If-None-Match': '"v1"' });
  expect(colour('corvina-accent')).toBe('#ff6600');

  // The 304 renewed the set's time: 6 minutes later it is still fresh.
  await vi.advanceTimersByTimeAsync(6 * MINUTE);
  focus();
  await settle();
  expect(requests).toHaveLength(2);

  stop();
  await vi.advanceTimersByTimeAsync(60 * MINUTE);
  focus();
  await settle();
  expect(requests).toHaveLength(2);
});

it('after a failed first fetch tries again at the first focus, then at most every 5 minutes', async () => {
  answer = () => httpResponse(500);
  await tokens.bootstrapDesignTokens();
  tokens.installDesignTokensFocusSync();

  focus();
  await settle();
  expect(requests).toHaveLength(2);

  await vi.advanceTimersByTimeAsync(2 * MINUTE);
  focus();
  await settle();
  expect(requests).toHaveLength(2);

  answer = () => httpResponse(200, { tokens: { 'corvina-accent': 'teal' } });
  await vi.advanceTimersByTimeAsync(3 * MINUTE);
  focus();
  await settle();
  expect(requests).toHaveLength(3);
  expect(colour('corvina-accent')).toBe('teal');
});

it('never removes a colour set earlier', async () => {
  answer = () => httpResponse(200, { tokens: { 'corvina-accent': 'teal', 'corvina-dark-bg': '#101010' } });
  await tokens.bootstrapDesignTokens();
  answer = () => httpResponse(200, { tokens: { 'corvina-accent': 'navy' } });
  await tokens.bootstrapDesignTokens();
  expect(colour('corvina-accent')).toBe('navy');
  expect(colour('corvina-dark-bg')).toBe('#101010');
});
