import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ApiRequest, ApiResponse } from '../host';
import { httpResponse } from '../host/fakeHost';
import { openTestWindow, setUserId, type TestWindow } from './testWindow';
import type * as Outbox from './outbox';

let win: TestWindow;
let o: typeof Outbox;
let token: string | null;
let readToken: () => Promise<string | null>;
let respond: (req: ApiRequest) => ApiResponse | Promise<ApiResponse>;
let sent: ApiRequest[];
let warn: ReturnType<typeof vi.spyOn>;

beforeEach(async () => {
  win = await openTestWindow();
  token = 'tok-u1';
  readToken = async () => token;
  (await import('./ports')).installAccessToken(() => readToken());
  o = await import('./outbox');
  await (await import('./db')).getDb();
  setUserId(win.sql, 'u1');
  respond = () => httpResponse(200);
  sent = win.host.scriptHttp((req) => respond(req));
  warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  win.dispose();
});

const rows = () =>
  win.sql.connection().prepare('SELECT * FROM outbox ORDER BY created_at, rowid').all() as Record<string, unknown>[];
const theme = (extra: Partial<Outbox.OutboxRequest> = {}): Outbox.OutboxRequest => ({
  endpoint: '/api/me/theme',
  method: 'PUT',
  body: { theme: 'light' },
  kind: 'theme',
  dedupeKey: 'theme',
  ...extra,
});
const MINUTE = 60_000;

describe('enqueueOutbox', () => {
  it('queues a row due at once, for the signed-in user', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-03-01T12:00:00.000Z'));
    const id = await o.enqueueOutbox(theme());
    expect(rows()).toEqual([
      {
        id,
        endpoint: '/api/me/theme',
        method: 'PUT',
        body: '{"theme":"light"}',
        headers: '{}',
        created_at: '2026-03-01T12:00:00.000Z',
        attempts: 0,
        next_retry_at: '2026-03-01T12:00:00.000Z',
        last_error: null,
        kind: 'theme',
        dedupe_key: 'theme',
        user_id: 'u1',
      },
    ]);
  });

  it.each([
    ['a body given as text is kept', { body: 'raw text' }, 'raw text'],
    ['no body is NULL', { body: undefined }, null],
    ['a null body is NULL', { body: null }, null],
  ])('%s', async (_name, extra, stored) => {
    await o.enqueueOutbox(theme(extra));
    expect(rows()[0].body).toBe(stored);
  });

  it('replaces a queued row of the same kind and key, whatever its attempts, and no other', async () => {
    const given = await o.enqueueOutbox(theme());
    win.sql.connection().prepare('UPDATE outbox SET attempts = 6').run();
    await o.enqueueOutbox({
      endpoint: '/api/ai/conversations/A',
      method: 'DELETE',
      kind: 'ai-conv-delete',
      dedupeKey: 'A',
    });
    await o.enqueueOutbox({
      endpoint: '/api/ai/conversations',
      method: 'POST',
      kind: 'ai-conv-create',
      body: { id: 'A' },
    });
    const second = await o.enqueueOutbox(theme({ body: { theme: 'dark' } }));
    await o.enqueueOutbox({
      endpoint: '/api/ai/conversations/A',
      method: 'PATCH',
      kind: 'ai-conv-title',
      dedupeKey: 'A',
    });
    await o.enqueueOutbox({ endpoint: '/x', method: 'POST', kind: 'theme', dedupeKey: '' });
    const left = rows();
    expect(left.map((r) => r.kind).sort()).toEqual([
      'ai-conv-create',
      'ai-conv-delete',
      'ai-conv-title',
      'theme',
      'theme',
    ]);
    const themeRow = left.find((r) => r.dedupe_key === 'theme')!;
    expect(themeRow).toMatchObject({ id: second, attempts: 0, body: '{"theme":"dark"}' });
    expect(second).not.toBe(given);
  });

  it('leaves only the newest row when requests of one key are queued at the same time', async () => {
    const ids = await Promise.all([1, 2, 3].map((n) => o.enqueueOutbox(theme({ body: { n } }))));
    expect(rows()).toMatchObject([{ id: ids[2], body: '{"n":3}' }]);
  });

  it('stores no header that can carry a secret, whoever queues the row', async () => {
    const headers = {
      Authorization: 'Bearer secret-1',
      'proxy-authorization': 'Basic secret-2',
      'X-Api-Key': 'secret-3',
      'x-goog-api-key': 'secret-4',
      Cookie: 'session=secret-5',
      'X-Trace': 'kept',
    };
    await o.enqueueOutbox(theme({ kind: 'a', dedupeKey: null, headers }));
    respond = () => httpResponse(503);
    await o.sendOrEnqueue(theme({ kind: 'b', dedupeKey: null, headers }));
    expect(rows().map((r) => [r.kind, r.headers])).toEqual([
      ['a', '{"X-Trace":"kept"}'],
      ['b', '{"X-Trace":"kept"}'],
    ]);
  });

  it("does not replace another user's queued row", async () => {
    await o.enqueueOutbox(theme());
    setUserId(win.sql, 'u2');
    await o.enqueueOutbox(theme());
    expect(
      rows()
        .map((r) => r.user_id)
        .sort(),
    ).toEqual(['u1', 'u2']);
  });
});

describe('withdrawQueuedOutbox', () => {
  it("removes the signed-in user's rows of one kind and key only", async () => {
    await o.enqueueOutbox(theme());
    await o.enqueueOutbox(theme({ kind: 'other' }));
    await o.enqueueOutbox(theme({ dedupeKey: 'other' }));
    setUserId(win.sql, 'u2');
    await o.enqueueOutbox(theme());
    setUserId(win.sql, 'u1');
    expect(await o.withdrawQueuedOutbox('theme', 'theme')).toBe(1);
    expect(rows().map((r) => [r.kind, r.dedupe_key, r.user_id])).toEqual([
      ['other', 'theme', 'u1'],
      ['theme', 'other', 'u1'],
      ['theme', 'theme', 'u2'],
    ]);
    expect(await o.withdrawQueuedOutbox('theme', 'theme')).toBe(0);
  });
});

describe('the headers of a queued send', () => {
  it.each<[string, Partial<Outbox.OutboxRequest>, Record<string, string>]>([
    [
      'a body and no headers',
      {},
      { Accept: 'application/json', 'Content-Type': 'application/json', Authorization: 'Bearer tok-u1' },
    ],
    ['no body', { body: undefined }, { Accept: 'application/json', Authorization: 'Bearer tok-u1' }],
    [
      'own Accept and content-type',
      { headers: { Accept: 'text/csv', 'content-type': 'text/plain' } },
      { Accept: 'text/csv', 'content-type': 'text/plain', Authorization: 'Bearer tok-u1' },
    ],
    [
      // An own authorization is not stored, so the row goes out with the token.
      'an own authorization and idempotency key',
      { body: undefined, headers: { authorization: 'Custom x', 'idempotency-key': 'mine' } },
      { Accept: 'application/json', Authorization: 'Bearer tok-u1' },
    ],
    [
      'an absolute address on the web base',
      { body: undefined, endpoint: 'HTTPS://tamrik.no/api/me/theme' },
      { Accept: 'application/json', Authorization: 'Bearer tok-u1' },
    ],
    [
      'an address on another host',
      { body: undefined, endpoint: 'https://api.tamrik.no/v1/x' },
      { Accept: 'application/json' },
    ],
  ])('%s', async (_name, extra, expected) => {
    const id = await o.enqueueOutbox(theme(extra));
    await o.drainOutbox();
    expect(sent).toHaveLength(1);
    expect(sent[0].headers).toEqual({ ...expected, 'Idempotency-Key': id });
  });

  it('follows the auth base of the settings store, port included', async () => {
    const { useSettingsStore } = await import('./settingsStore');
    useSettingsStore.setState({ authUrl: 'https://tamrik.no:8443/api/auth' });
    await o.enqueueOutbox(theme({ body: undefined }));
    await o.enqueueOutbox(theme({ body: undefined, kind: 'x', endpoint: 'https://tamrik.no/api/me/theme' }));
    await o.drainOutbox();
    expect(sent.map((r) => [r.url, r.headers.Authorization])).toEqual([
      ['https://tamrik.no:8443/api/me/theme', 'Bearer tok-u1'],
      // Same host, another port: another origin, so no token.
      ['https://tamrik.no/api/me/theme', undefined],
    ]);
  });

  it('resolves paths against the web base', async () => {
    await o.enqueueOutbox(theme({ endpoint: 'api/me/culture' }));
    await o.enqueueOutbox(theme({ endpoint: 'http://example.test/x', kind: 'other' }));
    await o.drainOutbox();
    expect(sent.map((r) => [r.method, r.url, r.body])).toEqual([
      ['PUT', 'https://tamrik.no/api/me/culture', '{"theme":"light"}'],
      ['PUT', 'http://example.test/x', '{"theme":"light"}'],
    ]);
  });
});

describe('drainOutbox', () => {
  it('retries after 1, 5, 15, 60 and 240 minutes and gives up at the sixth failure', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    let now = new Date('2026-03-01T12:00:00.000Z').getTime();
    vi.setSystemTime(now);
    const body = 'x'.repeat(250);
    respond = () => httpResponse(503, body);
    await o.enqueueOutbox(theme());
    for (const [i, delay] of [1, 5, 15, 60, 240].entries()) {
      await o.drainOutbox();
      expect(rows()[0]).toMatchObject({ attempts: i + 1, next_retry_at: new Date(now + delay * MINUTE).toISOString() });
      // Not due a millisecond early.
      now += delay * MINUTE - 1;
      vi.setSystemTime(now);
      await o.drainOutbox();
      expect(sent).toHaveLength(i + 1);
      now += 1;
      vi.setSystemTime(now);
    }
    await o.drainOutbox();
    const lastError = `HTTP 503: ${'x'.repeat(200)}`;
    expect(rows()[0]).toMatchObject({ attempts: 6, last_error: lastError, next_retry_at: new Date(now).toISOString() });
    expect(warn).toHaveBeenCalledWith('[outbox] theme gave up after 6 attempts:', lastError);
    vi.setSystemTime(now + 10_000 * MINUTE);
    await o.drainOutbox();
    expect(sent).toHaveLength(6);
    expect(await o.countPendingOutbox()).toBe(0);
    expect(await o.countFailedOutbox()).toBe(1);
  });

  it.each([
    [200, 'deleted', 3],
    [404, 'dropped', 3],
    [401, 'retried', 1],
    [408, 'retried', 1],
    [425, 'retried', 1],
    [429, 'retried', 1],
    [500, 'retried', 1],
    [302, 'retried', 1],
  ])('a first answer %i: the row is %s and %i rows are sent in the pass', async (status, fate, sentCount) => {
    const first = await o.enqueueOutbox(theme({ kind: 'first', dedupeKey: null }));
    await o.enqueueOutbox(theme({ kind: 'second', dedupeKey: null }));
    await o.enqueueOutbox(theme({ kind: 'third', dedupeKey: null }));
    respond = (req) => (req.headers['Idempotency-Key'] === first ? httpResponse(status, 'why') : httpResponse(200));
    await o.drainOutbox();
    expect(sent).toHaveLength(sentCount);
    const left = rows();
    if (fate === 'retried') {
      expect(left.map((r) => r.kind)).toEqual(['first', 'second', 'third']);
      expect(left[0]).toMatchObject({ attempts: 1, last_error: `HTTP ${status}: why` });
    } else {
      expect(left).toEqual([]);
    }
    if (fate === 'dropped') {
      expect(warn).toHaveBeenCalledWith(
        '[outbox] first PUT https://tamrik.no/api/me/theme → 404, dropping (non-retryable)',
      );
    }
  });

  it('goes on after a row that gives up in this pass', async () => {
    const first = await o.enqueueOutbox(theme({ kind: 'first', dedupeKey: null }));
    await o.enqueueOutbox(theme({ kind: 'second', dedupeKey: null }));
    win.sql.connection().prepare('UPDATE outbox SET attempts = 5 WHERE id = ?').run(first);
    respond = (req) => (req.headers['Idempotency-Key'] === first ? httpResponse(500) : httpResponse(201));
    await o.drainOutbox();
    expect(sent).toHaveLength(2);
    expect(rows()).toMatchObject([{ id: first, attempts: 6, last_error: 'HTTP 500: ' }]);
  });

  it('counts a failed command and a failed delete after success as failed attempts', async () => {
    await o.enqueueOutbox(theme());
    respond = () => {
      throw 'Refusing request to unapproved host: example.test';
    };
    await o.drainOutbox();
    expect(rows()[0]).toMatchObject({ attempts: 1, last_error: 'Refusing request to unapproved host: example.test' });

    win.sql.connection().prepare("UPDATE outbox SET next_retry_at = '2000-01-01T00:00:00.000Z'").run();
    respond = () => httpResponse(200);
    win.sql.failWhen = (call) => (call.query.startsWith('DELETE FROM outbox') ? 'database is locked' : undefined);
    await o.drainOutbox();
    win.sql.failWhen = null;
    expect(rows()[0]).toMatchObject({ attempts: 2, last_error: 'database is locked' });
    expect(new Set(sent.map((r) => r.headers['Idempotency-Key'])).size).toBe(1);
  });

  it('counts a request that takes longer than 60 s as a failed attempt', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    await o.enqueueOutbox(theme());
    respond = () => new Promise<ApiResponse>(() => {});
    const pass = o.drainOutbox();
    await vi.advanceTimersByTimeAsync(60_000);
    await pass;
    expect(rows()[0]).toMatchObject({ attempts: 1, last_error: 'request timed out after 60 s' });
  });

  it('drops a row whose headers are damaged without sending it', async () => {
    const bad = await o.enqueueOutbox(theme({ kind: 'bad', dedupeKey: null }));
    await o.enqueueOutbox(theme({ kind: 'good', dedupeKey: null }));
    win.sql.connection().prepare("UPDATE outbox SET headers = '{oops' WHERE id = ?").run(bad);
    await o.drainOutbox();
    expect(sent.map((r) => r.headers['Idempotency-Key'])).not.toContain(bad);
    expect(sent).toHaveLength(1);
    expect(rows()).toEqual([]);
    expect(warn).toHaveBeenCalledWith(
      `[outbox] parseRow: corrupt headers for ${bad}, dropping row:`,
      expect.any(Error),
    );
  });

  it('returns at once when a pass is running', async () => {
    await o.enqueueOutbox(theme());
    let release!: () => void;
    respond = () => new Promise((resolve) => (release = () => resolve(httpResponse(200))));
    const first = o.drainOutbox();
    await vi.waitFor(() => expect(sent).toHaveLength(1));
    await o.drainOutbox();
    expect(sent).toHaveLength(1);
    release();
    await first;
    expect(rows()).toEqual([]);
  });

  it('sends nothing and spends no attempt without an access token', async () => {
    await o.enqueueOutbox(theme());
    token = null;
    await o.drainOutbox();
    expect(sent).toEqual([]);
    expect(rows()[0]).toMatchObject({ attempts: 0, last_error: null });
  });

  it("holds another user's rows: not sent, not counted, until that user is signed in again", async () => {
    await o.enqueueOutbox(theme());
    win.sql.connection().prepare('UPDATE outbox SET attempts = 6').run();
    await o.enqueueOutbox(theme({ kind: 'language', dedupeKey: 'language' }));
    setUserId(win.sql, 'u2');
    token = 'tok-u2';
    await o.drainOutbox();
    expect(sent).toEqual([]);
    expect([await o.countPendingOutbox(), await o.countFailedOutbox()]).toEqual([0, 0]);

    setUserId(win.sql, 'u1');
    token = 'tok-u1';
    expect([await o.countPendingOutbox(), await o.countFailedOutbox()]).toEqual([1, 1]);
    await o.drainOutbox();
    expect(sent.map((r) => r.headers.Authorization)).toEqual(['Bearer tok-u1']);
  });

  it("sends a row queued with nobody signed in without anyone's token", async () => {
    setUserId(win.sql, '');
    await o.enqueueOutbox(theme());
    setUserId(win.sql, 'u1');
    await o.drainOutbox();
    expect(sent[0].headers).not.toHaveProperty('Authorization');
  });

  it('counts rows not yet due as pending and only given-up rows as failed', async () => {
    await o.enqueueOutbox(theme({ kind: 'a', dedupeKey: null }));
    await o.enqueueOutbox(theme({ kind: 'b', dedupeKey: null }));
    await o.enqueueOutbox(theme({ kind: 'c', dedupeKey: null }));
    const conn = win.sql.connection();
    conn.prepare("UPDATE outbox SET attempts = 3, next_retry_at = '2999-01-01T00:00:00.000Z' WHERE kind = 'b'").run();
    conn.prepare("UPDATE outbox SET attempts = 6 WHERE kind = 'c'").run();
    expect([await o.countPendingOutbox(), await o.countFailedOutbox()]).toEqual([2, 1]);
    await o.drainOutbox();
    expect(sent).toHaveLength(1);
  });
});

describe('sendOrEnqueue', () => {
  it.each([
    [200, true, false],
    [204, true, false],
    [400, false, false],
    [404, false, false],
    [401, false, true],
    [408, false, true],
    [425, false, true],
    [429, false, true],
    [500, false, true],
    [503, false, true],
  ])('answered %i → %s, queued: %s', async (status, result, queued) => {
    respond = () => httpResponse(status);
    expect(await o.sendOrEnqueue(theme())).toBe(result);
    expect(rows()).toHaveLength(queued ? 1 : 0);
    if (queued) expect(rows()[0]).toMatchObject({ attempts: 0, kind: 'theme', user_id: 'u1' });
    if (status === 400) {
      expect(warn).toHaveBeenCalledWith('[outbox] theme PUT → 400, NOT enqueuing (non-retryable)');
    }
  });

  it('queues when the command fails, with a warning', async () => {
    respond = () => {
      throw 'Request failed: timeout';
    };
    expect(await o.sendOrEnqueue(theme())).toBe(false);
    expect(rows()).toHaveLength(1);
    expect(warn).toHaveBeenCalledWith(
      '[outbox] theme direct attempt threw, falling back to queue:',
      'Request failed: timeout',
    );
  });

  it('sends the token to the web base only, and no idempotency key', async () => {
    await o.sendOrEnqueue(theme({ headers: { Authorization: 'Bearer stale' } }));
    await o.sendOrEnqueue(theme({ endpoint: 'https://api.tamrik.no/x', body: undefined }));
    expect(sent.map((r) => r.headers)).toEqual([
      { Accept: 'application/json', 'Content-Type': 'application/json', Authorization: 'Bearer tok-u1' },
      { Accept: 'application/json' },
    ]);
  });

  it('rejects when the token cannot be read', async () => {
    readToken = async () => {
      throw new Error('Failed to read credential: locked');
    };
    await expect(o.sendOrEnqueue(theme())).rejects.toThrow('Failed to read credential: locked');
    await expect(o.drainOutbox()).resolves.toBeUndefined();
    await o.enqueueOutbox(theme());
    await expect(o.drainOutbox()).rejects.toThrow('Failed to read credential: locked');
    expect(rows()[0]).toMatchObject({ attempts: 0 });
  });
});

describe('a newer change of the same key', () => {
  const offline = () => {
    throw 'Request failed: offline';
  };
  const bodies = () => sent.map((r) => r.body);

  it('is not undone by the older change queued while offline', async () => {
    respond = offline;
    await o.sendOrEnqueue(theme({ body: { theme: 'dark' } }));
    expect(rows()).toHaveLength(1);
    respond = () => httpResponse(200);
    expect(await o.sendOrEnqueue(theme({ body: { theme: 'light' } }))).toBe(true);
    await o.drainOutbox();
    expect(bodies()).toEqual(['{"theme":"dark"}', '{"theme":"light"}']);
    expect(rows()).toEqual([]);
  });

  it('is not undone by a pass that selected the older row before the direct change', async () => {
    const blocker = await o.enqueueOutbox(theme({ kind: 'first', dedupeKey: null }));
    await o.enqueueOutbox(theme({ body: { theme: 'dark' } }));
    let release!: () => void;
    respond = (req) =>
      req.headers['Idempotency-Key'] === blocker
        ? new Promise((resolve) => (release = () => resolve(httpResponse(200))))
        : httpResponse(200);
    const pass = o.drainOutbox();
    await vi.waitFor(() => expect(sent).toHaveLength(1));
    await o.sendOrEnqueue(theme({ body: { theme: 'light' } }));
    release();
    await pass;
    expect(bodies()).toEqual(['{"theme":"light"}', '{"theme":"light"}']);
    expect(rows()).toEqual([]);
  });

  it('removes an older change queued while its direct attempt ran', async () => {
    let release!: () => void;
    respond = () => new Promise((resolve) => (release = () => resolve(httpResponse(200))));
    const direct = o.sendOrEnqueue(theme({ body: { theme: 'light' } }));
    await vi.waitFor(() => expect(sent).toHaveLength(1));
    // The other window queues a change it made a moment before this one.
    win.sql
      .connection()
      .prepare(
        "INSERT INTO outbox (id, endpoint, method, body, headers, created_at, attempts, next_retry_at, kind, dedupe_key, user_id) VALUES ('older', '/api/me/theme', 'PUT', '{\"theme\":\"dark\"}', '{}', '2000-01-01T00:00:00.000Z', 0, '2000-01-01T00:00:00.000Z', 'theme', 'theme', 'u1')",
      )
      .run();
    release();
    expect(await direct).toBe(true);
    expect(rows()).toEqual([]);
  });

  it('is not followed into the queue by an older change whose attempt failed later', async () => {
    const settle: ((reply: ApiResponse | Error) => void)[] = [];
    respond = () =>
      new Promise((resolve, reject) =>
        settle.push((reply) => (reply instanceof Error ? reject(reply) : resolve(reply))),
      );
    const older = o.sendOrEnqueue(theme({ body: { theme: 'dark' } }));
    await vi.waitFor(() => expect(settle).toHaveLength(1));
    const newer = o.sendOrEnqueue(theme({ body: { theme: 'light' } }));
    await vi.waitFor(() => expect(settle).toHaveLength(2));
    settle[1](httpResponse(200));
    expect(await newer).toBe(true);
    settle[0](new Error('Request failed: timeout'));
    expect(await older).toBe(false);
    expect(rows()).toEqual([]);
  });

  it('keeps the newer of two changes that both failed, whatever order they were queued in', async () => {
    const settle: ((reply: ApiResponse) => void)[] = [];
    respond = () => new Promise((resolve) => settle.push(resolve));
    const older = o.sendOrEnqueue(theme({ body: { theme: 'dark' } }));
    await vi.waitFor(() => expect(settle).toHaveLength(1));
    const newer = o.sendOrEnqueue(theme({ body: { theme: 'light' } }));
    await vi.waitFor(() => expect(settle).toHaveLength(2));
    settle[1](httpResponse(503));
    await newer;
    settle[0](httpResponse(503));
    await older;
    expect(rows().map((r) => r.body)).toEqual(['{"theme":"light"}']);
  });
});

describe('startOutboxWorker', () => {
  it('drains at once, every minute and when the window is shown, and starts once', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'Date'] });
    const drains = () =>
      win.host.calls.filter(
        (c) => c.cmd === 'plugin:sql|select' && String(c.args.query).startsWith('SELECT * FROM outbox'),
      ).length;
    o.startOutboxWorker();
    o.startOutboxWorker();
    await vi.waitFor(() => expect(drains()).toBe(1));
    await vi.advanceTimersByTimeAsync(60_000);
    await vi.waitFor(() => expect(drains()).toBe(2));
    window.dispatchEvent(new Event('focus'));
    await vi.waitFor(() => expect(drains()).toBe(3));
    document.dispatchEvent(new Event('visibilitychange'));
    await vi.waitFor(() => expect(drains()).toBe(4));
  });
});
