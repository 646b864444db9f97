import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openTestWindow, type TestWindow } from '../foundation/testWindow';
import { httpResponse } from '../host/fakeHost';
import type * as Flow from './signInFlow';
import type { Phase, SignInScreen } from './signInFlow';

let win: TestWindow;
let flow: typeof Flow;

function jwt(payload: Record<string, unknown>): string {
  const part = (o: unknown) => Buffer.from(JSON.stringify(o)).toString('base64url');
  return `${part({ alg: 'none' })}.${part(payload)}.sig`;
}

function fakeScreen(answer = true) {
  const seen = { phases: [] as Phase[], error: '', navigated: [] as string[], asked: [] as string[] };
  const screen: SignInScreen = {
    setPhase: (p) => seen.phases.push(p),
    setError: (key) => (seen.error = key),
    navigate: (path) => seen.navigated.push(path),
    cancelled: () => false,
    confirmAccount: async (account) => {
      seen.asked.push(account);
      return answer;
    },
  };
  return { screen, seen };
}

beforeEach(async () => {
  win = await openTestWindow();
  flow = await import('./signInFlow');
  for (const level of ['log', 'info', 'debug', 'warn', 'error'] as const)
    vi.spyOn(console, level).mockImplementation(() => {});
  win.host.handle('plugin:window|unminimize', () => null);
  win.host.handle('plugin:window|set_focus', () => null);
});
afterEach(() => {
  vi.restoreAllMocks();
  win.dispose();
});

// A hand-off answered with these claims, and the account's profile (404 without one).
function handoffGives(claims: Record<string, unknown>, profile?: Record<string, unknown>) {
  win.host.scriptHttp((req) => {
    if (req.url.endsWith('api/desktop/token-exchange')) {
      return httpResponse(200, { access_token: 'acc', refresh_token: 'ref', expires_in: 3600, id_token: jwt(claims) });
    }
    if (profile && req.url.endsWith('/api/me')) return httpResponse(200, profile);
    return httpResponse(404, '');
  });
}

describe('a sign-in from the screen', () => {
  it('writes the identity, marks the user signed in and goes to the welcome screen', async () => {
    handoffGives({ sub: 'user-1', email: 'kari@example.no' });
    const { screen, seen } = fakeScreen();
    await flow.runSignIn(screen, 'code');
    const { useSettingsStore } = await import('../foundation/settingsStore');
    expect(useSettingsStore.getState().isConnectedToTamrik).toBe(true);
    expect(useSettingsStore.getState().userEmail).toBe('kari@example.no');
    expect(seen.navigated).toEqual(['/welcome']);
    const setting = (key: string) =>
      (win.sql.connection().prepare('SELECT value FROM settings WHERE key = ?').get(key) as { value: string }).value;
    expect([setting('USER_ID'), setting('USER_EMAIL')]).toEqual(['user-1', 'kari@example.no']);
    expect(flow.useSignInTrace.getState().lines[0]).toMatch(
      /^\[\d\d:\d\d:\d\d\.\d{3}\] handleSignIn START — phase=opening$/,
    );
  });

  it.each([
    ['an identity token without a subject', () => handoffGives({ email: 'k@x' }), 'onboarding.error'],
    [
      'a database that refuses the identity',
      () => {
        handoffGives({ sub: 'user-1', email: 'k@x' });
        win.sql.failWhen = (call) =>
          call.query.includes("'USER_ID'") || call.query.includes('INSERT OR REPLACE') ? 'disk I/O error' : undefined;
      },
      'onboarding.errorDbWrite',
    ],
  ])('fails on %s and clears the stored tokens again', async (_name, arrange, errorKey) => {
    const { getDb } = await import('../foundation/db');
    await getDb();
    arrange();
    const { screen, seen } = fakeScreen();
    await flow.runSignIn(screen, 'code');
    win.sql.failWhen = null;
    expect(seen.error).toBe(errorKey);
    expect(seen.phases.at(-1)).toBe('error');
    for (const key of ['AUTH_TOKEN', 'REFRESH_TOKEN', 'ID_TOKEN']) expect(win.credentials.entries.has(key)).toBe(false);
    const { useSettingsStore } = await import('../foundation/settingsStore');
    expect(useSettingsStore.getState().isConnectedToTamrik).toBe(false);
  });

  it('returns quietly to idle when the user declines an unasked hand-off', async () => {
    handoffGives({ sub: 'u', email: 'someone@else.no' });
    const { screen, seen } = fakeScreen(false);
    await flow.runSignIn(screen, 'code');
    expect(seen.asked).toEqual(['someone@else.no']);
    expect(seen.phases.at(-1)).toBe('idle');
    expect(seen.error).toBe('');
    expect(win.credentials.entries.has('AUTH_TOKEN')).toBe(false);
  });

  it("applies the profile's figures and language once it comes, after the hand-over", async () => {
    handoffGives(
      { sub: 'user-1', email: 'kari@example.no' },
      {
        email: 'kari@example.no',
        preferredCulture: 'nb-NO',
        preferredCurrency: 'USD',
        credits: { balance: 25, bonusRemainingUsd: 0.5, totalAvailableUsd: 25, usdToNokRate: 10.5 },
        firstPurchaseAt: '2025-03-20T10:00:00Z',
      },
    );
    const { useSettingsStore } = await import('../foundation/settingsStore');
    // What a logout leaves behind: a balance of 0 that counts as known.
    useSettingsStore.getState().setCreditBalance(0);
    useSettingsStore.setState({ creditBalanceKnown: false });
    const currencyBefore = useSettingsStore.getState().currency;
    const { screen, seen } = fakeScreen();
    await flow.runSignIn(screen, 'code');
    expect(seen.navigated).toEqual(['/welcome']);
    await vi.waitFor(() => expect(useSettingsStore.getState().creditBalance).toBe(25));
    expect(useSettingsStore.getState()).toMatchObject({
      creditBalanceKnown: true,
      bonusRemainingUsd: 0.5,
      totalAvailableUsd: 25,
      usdToNokRate: 10.5,
      firstPurchaseAt: '2025-03-20T10:00:00Z',
      language: 'nb',
      // Of the profile's preferences, only the language is taken here.
      currency: currencyBefore,
    });
    // Amounts in kroner are shown at the account's rate.
    const { buildCurrencyFormatter } = await import('../foundation/currency');
    const shown = buildCurrencyFormatter({ ...useSettingsStore.getState(), currency: 'nok' }).formatCostPrecise(25);
    expect(shown).toBe('262.5000 NOK');
  });

  it('ends quietly and keeps no tokens when cancelled after the tokens came', async () => {
    handoffGives({ sub: 'user-1', email: 'kari@example.no' });
    const { screen, seen } = fakeScreen();
    let cancelled = false;
    screen.confirmAccount = async () => {
      cancelled = true;
      return true;
    };
    screen.cancelled = () => cancelled;
    await flow.runSignIn(screen, 'code');
    const { useSettingsStore } = await import('../foundation/settingsStore');
    expect(useSettingsStore.getState().isConnectedToTamrik).toBe(false);
    expect(win.credentials.entries.has('AUTH_TOKEN')).toBe(false);
    expect(seen.navigated).toEqual([]);
    expect(seen.error).toBe('');
  });

  it.each([
    ['OIDC callback timed out', 'onboarding.errorTimeout'],
    ['OIDC state mismatch — possible CSRF, aborting', 'onboarding.errorState'],
    ['Request failed: connect refused (url: x, method: POST)', 'onboarding.errorNetwork'],
    ['OIDC authorization error: access_denied', 'onboarding.error'],
    ['Failed to bind 127.0.0.1:19847: in use', 'onboarding.error'],
  ])('shows for "%s" the text %s', (message, key) => {
    expect(flow.errorKeyFor(message)).toBe(key);
  });
});

describe('the trace', () => {
  it('keeps the 40 newest lines and reads a broken stored value as empty', () => {
    for (let i = 0; i < 45; i++) flow.useSignInTrace.getState().write(`line ${i}`);
    const stored = JSON.parse(localStorage.getItem('kvx_signin_trace')!) as string[];
    expect(stored).toHaveLength(40);
    expect(stored[0]).toContain('line 5');
    localStorage.setItem('kvx_signin_trace', 'not json');
    flow.useSignInTrace.getState().reload();
    expect(flow.useSignInTrace.getState().lines).toEqual([]);
  });
});
