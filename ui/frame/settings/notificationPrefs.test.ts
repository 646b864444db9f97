import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ApiRequest, ApiResponse } from '../../host';
import { httpResponse } from '../../host/fakeHost';
import { openTestWindow, type TestWindow } from '../../foundation/testWindow';
import { NOTIFICATION_DEFAULTS, readNotificationPrefs } from './notificationPrefs';

describe('readNotificationPrefs', () => {
  it.each([
    ['only emailWarn false', { emailWarn: false }, { ...NOTIFICATION_DEFAULTS, emailWarn: false }],
    ['null takes the default', { emailCritical: null }, NOTIFICATION_DEFAULTS],
    [
      'false stays off',
      { emailEmpty: false, emailBonusHalfBurned: true },
      { ...NOTIFICATION_DEFAULTS, emailEmpty: false, emailBonusHalfBurned: true },
    ],
    ['a non-boolean takes the default', { emailWarn: 'no', emailCritical: 0, emailEmpty: {} }, NOTIFICATION_DEFAULTS],
    ['snake_case is not read', { email_warn: false }, NOTIFICATION_DEFAULTS],
  ])('%s', (_name, record, prefs) => {
    expect(readNotificationPrefs(record)).toEqual(prefs);
  });

  it('gives null for anything but an object', () => {
    for (const value of [null, 1, 'x', [true]]) expect(readNotificationPrefs(value)).toBeNull();
  });
});

describe('fetch and save', () => {
  let win: TestWindow;
  let token: string | null;
  let respond: (req: ApiRequest) => ApiResponse;
  let sent: ApiRequest[];
  let prefs: typeof import('./notificationPrefs');
  beforeEach(async () => {
    win = await openTestWindow();
    token = 'tok';
    vi.doMock('../../account', () => ({ getAccessToken: async () => token }));
    sent = win.host.scriptHttp((req) => respond(req));
    prefs = await import('./notificationPrefs');
  });
  afterEach(() => {
    vi.doUnmock('../../account');
    win.dispose();
  });

  it('sends nothing without a token', async () => {
    token = null;
    expect(await prefs.fetchNotificationPreferences()).toBeNull();
    expect(await prefs.saveNotificationPreferences(NOTIFICATION_DEFAULTS)).toBe(false);
    expect(sent).toHaveLength(0);
  });

  it.each([
    ['404', () => httpResponse(404, {})],
    ['500', () => httpResponse(500, {})],
    ['not JSON', () => httpResponse(200, '<html>')],
  ])('reads null on %s', async (_name, answer) => {
    respond = answer;
    expect(await prefs.fetchNotificationPreferences()).toBeNull();
  });

  it('reads with the token and saves all four fields in order', async () => {
    respond = () => httpResponse(200, { emailWarn: false });
    expect(await prefs.fetchNotificationPreferences()).toEqual({ ...NOTIFICATION_DEFAULTS, emailWarn: false });
    expect(sent[0].headers).toEqual({ Authorization: 'Bearer tok', Accept: 'application/json' });
    respond = () => httpResponse(204);
    expect(await prefs.saveNotificationPreferences({ ...NOTIFICATION_DEFAULTS, emailEmpty: false })).toBe(true);
    expect(sent[1]).toMatchObject({ method: 'PUT', headers: { 'Content-Type': 'application/json' } });
    expect(sent[1].body).toBe(
      '{"emailWarn":true,"emailCritical":true,"emailEmpty":false,"emailBonusHalfBurned":false}',
    );
    respond = () => httpResponse(400);
    expect(await prefs.saveNotificationPreferences(NOTIFICATION_DEFAULTS)).toBe(false);
  });
});
