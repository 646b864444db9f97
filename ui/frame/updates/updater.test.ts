import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { ApiRequest, ApiResponse } from '../../host';
import { httpResponse } from '../../host/fakeHost';
import { openTestWindow, type TestWindow } from '../../foundation/testWindow';
import { hostFindsNewer, isNewerVersion } from './updater';

describe('isNewerVersion against 1.53.127', () => {
  it.each([
    ['1.53.128', true],
    ['1.54', true],
    ['2', true],
    ['1.53.128-beta', true],
    ['1.53.127', false],
    ['1.53.127.0', false],
    ['1.53', false],
    ['1.52.999', false],
    ['v1.60.0', false],
    ['1.60..0', false],
    ['1.60.', false],
    [' 1.54', true],
    ['1.54rc1', true],
  ])('%j → %s', (candidate, newer) => {
    expect(isNewerVersion('1.53.127', candidate)).toBe(newer);
  });

  it('is never true when the running version has a part without a number', () => {
    expect(isNewerVersion('v1.53', '9.0')).toBe(false);
  });
});

describe('hostFindsNewer, the rule of the pending update the host installs', () => {
  it.each([
    ['1.53.128', true],
    ['1.53.128-beta', false],
    ['1.60.0-beta', true],
    ['1.53.127.0', false],
    ['v1.60', false],
    ['+1.+54', true],
    ['18446744073709551616', false],
  ])('%j → %s', (candidate, newer) => {
    expect(hostFindsNewer('1.53.127', candidate)).toBe(newer);
  });
});

describe('fetchLatestVersion', () => {
  let win: TestWindow;
  let respond: (req: ApiRequest) => ApiResponse;
  let sent: ApiRequest[];
  let fetchLatestVersion: typeof import('./updater').fetchLatestVersion;
  beforeEach(async () => {
    win = await openTestWindow();
    sent = win.host.scriptHttp((req) => respond(req));
    ({ fetchLatestVersion } = await import('./updater'));
  });
  afterEach(() => win.dispose());

  const full = {
    version: '1.54.0',
    publishedUtc: '2026-12-01T00:00:00Z',
    downloadUrl: 'https://x/c.exe',
    releaseNotes: '# 1.54',
    sha256: 'ab',
  };

  it('asks the web base without a token and takes the camelCase record over', async () => {
    respond = () => httpResponse(200, full);
    expect(await fetchLatestVersion()).toEqual(full);
    expect(sent[0]).toMatchObject({ method: 'GET', headers: { Accept: 'application/json' }, body: null });
    expect(sent[0].url).toMatch(/^https:\/\/[^/]+\/api\/kvx\/latest-version$/);
  });

  it.each([
    ['404', () => httpResponse(404, full)],
    ['a redirect status', () => httpResponse(302, full)],
    ['a server error', () => httpResponse(500, full)],
    ['a body that is not JSON', () => httpResponse(200, 'nope')],
    ['a list', () => httpResponse(200, [full])],
    ['no version', () => httpResponse(200, { ...full, version: '' })],
    ['no download address', () => httpResponse(200, { ...full, downloadUrl: undefined })],
    ['a snake_case record', () => httpResponse(200, { version: '1.54', download_url: 'https://x' })],
    [
      'a rejected call',
      () => {
        throw 'Request failed: offline';
      },
    ],
  ])('gives null for %s', async (_name, answer) => {
    respond = answer;
    expect(await fetchLatestVersion()).toBeNull();
  });

  it('gives an empty publication time when it is null', async () => {
    respond = () => httpResponse(200, { version: '1.54', publishedUtc: null, downloadUrl: 'https://x' });
    expect(await fetchLatestVersion()).toEqual({ version: '1.54', publishedUtc: '', downloadUrl: 'https://x' });
  });
});
