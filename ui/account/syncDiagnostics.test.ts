import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openTestWindow, type TestWindow } from '../foundation/testWindow';
import { httpResponse } from '../host/fakeHost';
import type * as Diagnostics from './syncDiagnostics';

let win: TestWindow;
let d: typeof Diagnostics;
const TOKEN = 'access-token-value-0123456789';
const PROXY_KEY = 'ck_live_0123456789abcdef0123456789';

beforeEach(async () => {
  win = await openTestWindow();
  d = await import('./syncDiagnostics');
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  win.credentials.entries.set('AUTH_TOKEN', TOKEN);
  localStorage.setItem('kvx_auth_expires_at', String(Date.now() + 3_600_000));
});
afterEach(() => {
  vi.restoreAllMocks();
  win.dispose();
});

describe('the synchronisation diagnostics', () => {
  it('probes the 17 paths in order and shows no character of the token or key', async () => {
    const seen = win.host.scriptHttp((req) => {
      if (req.url.endsWith('/api/me')) return httpResponse(200, '');
      if (req.url.includes('corvina-key')) return httpResponse(200, { corvinaKey: PROXY_KEY });
      if (req.url.endsWith('/api/me/plan')) throw 'Request failed: reset (url: x, method: GET)';
      if (req.url.endsWith('/api/me/credits')) return httpResponse(500, 'x'.repeat(700));
      return httpResponse(404, '{"error":"not found"}');
    });
    const report = await d.runSyncDiagnostics();
    expect(seen.map((r) => r.url)).toEqual(d.DIAGNOSTIC_ENDPOINTS.map((p) => `https://tamrik.no${p}`));
    expect(report.summary).toEqual({
      total: 17,
      ok: 3,
      unauthorized: 0,
      notFound: 12,
      serverError: 1,
      networkError: 1,
    });
    const text = d.formatSyncDiagnostics(report);
    expect(text).not.toContain(TOKEN);
    expect(text).not.toContain(PROXY_KEY.slice(0, 10));
    expect(text).toContain(`**Token i keychain:** ja (${TOKEN.length} tegn)`);
    expect(text).toContain(
      '### GET https://tamrik.no/api/me\n\n- **Auth:** Bearer (29 tegn)\n- **Status:** 200\n- **Body:** _(empty)_\n',
    );
    expect(text).toContain('- **Status:** 0 (network error: Request failed: reset (url: x, method: GET))\n\n###');
    expect(report.results[1].bodyPreview).toHaveLength(500);
  });

  it('probes without Authorization and says so when no token is held', async () => {
    win.credentials.entries.delete('AUTH_TOKEN');
    const seen = win.host.scriptHttp(() => httpResponse(401, ''));
    const report = await d.runSyncDiagnostics();
    expect(seen[0].headers.Authorization).toBeUndefined();
    expect(d.formatSyncDiagnostics(report)).toContain('**Token i keychain:** NEI — login mangler');
    const probe = await d.probeCorvinaKeyEndpoint();
    expect(probe).toMatchObject({ hasToken: false, status: 0, error: 'no access token', keyLength: null });
  });

  it('reports the proxy key by length only', async () => {
    win.host.scriptHttp(() => httpResponse(200, { corvinaKey: PROXY_KEY }));
    const probe = await d.probeCorvinaKeyEndpoint();
    const copied = d.probeCopyText(probe, null);
    expect(copied).toContain(`Parsed: present (${PROXY_KEY.length})`);
    expect(copied).not.toContain(PROXY_KEY.slice(0, 10));
    expect(copied).toContain('=== /api/me ENDPOINT ===\n(not probed)');
  });
});
