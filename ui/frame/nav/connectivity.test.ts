import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ApiResponse } from '../../host';
import { httpResponse } from '../../host/fakeHost';
import { openTestWindow, type TestWindow } from '../../foundation/testWindow';
import { healthAddress, StatusSequence } from './connectivity';

describe('healthAddress', () => {
  it.each([
    ['https://tamrik.no/api/auth', 'https://tamrik.no/api/health'],
    ['https://auth.example.no:8443/x', 'https://auth.example.no:8443/api/health'],
  ])('%s → %s', (authUrl, address) => {
    expect(healthAddress(authUrl)).toBe(address);
  });
});

describe('StatusSequence', () => {
  it('drops an answer older than one already applied', () => {
    const seq = new StatusSequence();
    const first = seq.next();
    const second = seq.next();
    expect(seq.accept(second)).toBe(true);
    expect(seq.accept(first)).toBe(false);
    const third = seq.next();
    expect(seq.accept(third)).toBe(true);
  });
});

describe('probeHealth', () => {
  let win: TestWindow;
  let probeHealth: typeof import('./connectivity').probeHealth;
  let hostAnswer: () => ApiResponse | Promise<ApiResponse>;
  beforeEach(async () => {
    win = await openTestWindow();
    win.host.scriptHttp(() => hostAnswer());
    ({ probeHealth } = await import('./connectivity'));
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    win.dispose();
  });

  const hostFails = () => {
    throw 'Request failed: no route';
  };

  it.each([
    ['host 200', () => httpResponse(200), null, 'online'],
    ['host 404', () => httpResponse(404), null, 'online'],
    ['host 499', () => httpResponse(499), null, 'online'],
    ['host 500', () => httpResponse(500), null, 'offline'],
    ['host 199', () => httpResponse(199), null, 'offline'],
    ['host fails, web view 204', hostFails, 204, 'online'],
    ['host fails, web view 401', hostFails, 401, 'online'],
    ['host fails, web view 403', hostFails, 403, 'offline'],
    ['host fails, web view fails', hostFails, 'throw', 'offline'],
  ] as const)('%s → %s', async (_name, host, webView, expected) => {
    hostAnswer = host;
    vi.stubGlobal(
      'fetch',
      vi.fn(async () => {
        if (webView === 'throw' || webView === null) throw new TypeError('Failed to fetch');
        return new Response(null, { status: webView });
      }),
    );
    expect(await probeHealth('https://tamrik.no/api/health')).toBe(expected);
  });

  it('answers offline at the limit, before the late answer, which then changes nothing', async () => {
    let release: (r: ApiResponse) => void = () => {};
    let released = false;
    hostAnswer = () => new Promise((resolve) => (release = resolve));
    const answer = probeHealth('https://tamrik.no/api/health', 50).then((status) => ({ status, released }));
    // The late answer comes once the probe has had time to answer at its limit.
    setTimeout(() => {
      released = true;
      release(httpResponse(200));
    }, 500);
    expect(await answer).toEqual({ status: 'offline', released: false });
  });
});
