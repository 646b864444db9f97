import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openTestWindow, type TestWindow } from '../foundation/testWindow';
import { httpResponse } from '../host/fakeHost';
import type * as Account from './accountService';

let win: TestWindow;
let a: typeof Account;

function jwt(payload: Record<string, unknown>): string {
  const part = (o: unknown) => Buffer.from(JSON.stringify(o)).toString('base64url');
  return `${part({ alg: 'none' })}.${part(payload)}.sig`;
}

beforeEach(async () => {
  win = await openTestWindow();
  a = await import('./accountService');
  for (const level of ['log', 'info', 'debug', 'warn', 'error'] as const)
    vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
  win.dispose();
});

async function arrangeUser(userId: string, email: string) {
  const { getDb } = await import('../foundation/db');
  await getDb();
  const conn = win.sql.connection();
  const set = conn.prepare('INSERT OR REPLACE INTO settings (key, value) VALUES (?, ?)');
  set.run('USER_ID', userId);
  set.run('USER_EMAIL', email);
  conn
    .prepare(
      "INSERT INTO conversations (id, title, created_at, updated_at, user_id) VALUES ('c1', 'mine', 't', 't', ?)",
    )
    .run(userId);
  conn
    .prepare(
      "INSERT INTO conversations (id, title, created_at, updated_at, user_id) VALUES ('c2', 'theirs', 't', 't', 'someone-else')",
    )
    .run();
}

const owners = () =>
  win.sql
    .connection()
    .prepare('SELECT id, user_id FROM conversations ORDER BY id')
    .all()
    .map((r) => (r as { user_id: string }).user_id);
const setting = (key: string) =>
  (win.sql.connection().prepare('SELECT value FROM settings WHERE key = ?').get(key) as { value: string } | undefined)
    ?.value;

describe('rows follow a new user id only for the same e-mail', () => {
  it.each([
    ['the same address in another case', 'Kari@Example.no', 'kari@example.no', ['new-id', 'someone-else']],
    ['another address', 'kari@example.no', 'ola@example.no', ['old-id', 'someone-else']],
    ['no address', 'kari@example.no', '', ['old-id', 'someone-else']],
  ])('at sign-in, %s', async (_name, stored, given, expected) => {
    await arrangeUser('old-id', stored);
    await a.carryForwardHistoryOnLogin('new-id', given);
    expect(owners()).toEqual(expected);
  });

  it.each([
    ['the same address', 'kari@example.no', ['new-id', 'someone-else']],
    ['another address', 'ola@example.no', ['old-id', 'someone-else']],
  ])('at start, %s, and USER_ID is written either way', async (_name, email, expected) => {
    await arrangeUser('old-id', 'kari@example.no');
    win.credentials.entries.set('ID_TOKEN', jwt({ sub: 'new-id', email }));
    await a.syncUserIdFromIdToken();
    expect(owners()).toEqual(expected);
    expect(setting('USER_ID')).toBe('new-id');
  });

  it('rolls every table back when one move fails', async () => {
    await arrangeUser('old-id', 'kari@example.no');
    win.sql
      .connection()
      .prepare(
        "INSERT INTO lab_results (id, test_type, run_at, result_json, user_id) VALUES ('l', 't', 'r', '{}', 'old-id')",
      )
      .run();
    win.sql.failWhen = (call) => (call.query.startsWith('UPDATE lab_results') ? 'database is locked' : undefined);
    await a.carryForwardHistoryOnLogin('new-id', 'kari@example.no');
    win.sql.failWhen = null;
    expect(owners()).toEqual(['old-id', 'someone-else']);
    expect(win.sql.connection().inTransaction).toBe(false);
  });
});

describe('reading the profile', () => {
  it.each([
    ['no credits', {}, { creditBalance: 0, totalAvailableUsd: 0, lowBalanceLevel: null }],
    ['a balance without a total', { credits: { balance: 12.5 } }, { creditBalance: 12.5, totalAvailableUsd: 12.5 }],
    ['a known culture', { preferredCulture: 'nb-NO' }, { preferredLanguage: 'nb' }],
    [
      'an unknown culture before a known one',
      { preferredCulture: 'de-DE', preferred_culture: 'en' },
      { preferredLanguage: null },
    ],
    ['a mixed-case currency', { preferredCurrency: 'Nok' }, { preferredCurrency: 'nok' }],
    ['an empty currency', { preferredCurrency: '' }, { preferredCurrency: 'auto' }],
    ['pound sterling', { preferredCurrency: 'GBP' }, { preferredCurrency: null }],
    ['a numeric currency', { preferredCurrency: 5 }, { preferredCurrency: null }],
    [
      'a zero discount before 15',
      { enterpriseDiscountPct: 0, enterprise_discount_pct: 15 },
      { enterpriseDiscountPct: 15 },
    ],
    ['agent fields in assignedAgent', { assignedAgent: { id: 'a1', code: 'AG' } }, { agentId: 'a1', agentCode: 'AG' }],
    ['a top-level code over the object', { agent_code: 'TOP', agent: { code: 'OBJ' } }, { agentCode: 'TOP' }],
  ])('%s', (_name, body, expected) => {
    expect(a.readProfile(body)).toMatchObject(expected);
  });

  it('saves the agent code while signed in, and gives null after 10 s', async () => {
    win.credentials.entries.set('AUTH_TOKEN', 'tok');
    localStorage.setItem('kvx_auth_expires_at', String(Date.now() + 3_600_000));
    win.host.scriptHttp(() => httpResponse(200, { email: 'k@x', agent: { id: 'a1', code: 'CODE' } }));
    expect((await a.fetchProfile())?.email).toBe('k@x');
    expect(setting('AGENT_ID')).toBe('CODE');

    vi.useFakeTimers();
    try {
      win.host.scriptHttp(() => new Promise(() => {}) as never);
      const late = a.fetchProfile();
      await vi.advanceTimersByTimeAsync(10_000);
      expect(await late).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('the proxy key and the remote provider keys', () => {
  beforeEach(() => {
    win.credentials.entries.set('AUTH_TOKEN', 'tok');
    localStorage.setItem('kvx_auth_expires_at', String(Date.now() + 3_600_000));
  });

  it('sends each operation as the account expects', async () => {
    const seen = win.host.scriptHttp((req) => {
      if (req.method === 'GET')
        return httpResponse(200, { Keys: [{ Provider: 'openai', KeyPrefix: 'sk-…', Active: true }] });
      if (req.url.endsWith('/test')) return httpResponse(500, '<html>oops</html>');
      return httpResponse(200, { provider: 'a/b', active: false });
    });
    expect(await a.fetchRemoteProviderKeys()).toMatchObject([{ provider: 'openai', keyPrefix: 'sk-…', active: true }]);
    await a.updateRemoteProviderKey('a/b', { active: false });
    expect(await a.deleteRemoteProviderKey('openai')).toBe(true);
    expect(await a.testRemoteProviderKey('openai')).toMatchObject({ ok: false, status: 500, message: 'HTTP 500' });

    const [, update, del, test] = seen;
    expect(update.url).toBe('https://tamrik.no/api/me/provider-keys/a%2Fb');
    expect(update.body).toBe('{"active":false}');
    expect(del.body).toBeNull();
    expect(del.headers['Content-Type']).toBeUndefined();
    expect([test.body, test.headers['Content-Type']]).toEqual(['{}', 'application/json']);
  });

  it.each([
    [httpResponse(200, { corvinaKey: 'ck-1' }), 'ck-1'],
    [httpResponse(200, { corvinaKey: '' }), null],
    [httpResponse(403, 'no'), null],
  ])('fetchCorvinaKey with %j gives %s', async (answer, key) => {
    const seen = win.host.scriptHttp(() => answer);
    expect(await a.fetchCorvinaKey()).toBe(key);
    expect(seen[0].url).toBe('https://tamrik.no/api/account/corvina-key?app=kvx');
  });

  it('makes no request without a token', async () => {
    win.credentials.entries.delete('AUTH_TOKEN');
    const seen = win.host.scriptHttp(() => httpResponse(200, {}));
    expect(await a.fetchRemoteProviderKeys()).toBeNull();
    expect(await a.deleteRemoteProviderKey('x')).toBe(false);
    expect(seen).toHaveLength(0);
  });
});
