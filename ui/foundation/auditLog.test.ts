import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openTestWindow, setUserId, type TestWindow } from './testWindow';

let win: TestWindow;
let audit: typeof import('./auditLog');

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['Date'], now: new Date('2026-12-17T03:00:00.000Z') });
  win = await openTestWindow();
  await (await import('./db')).getDb();
  audit = await import('./auditLog');
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
  win.dispose();
});

const rows = () =>
  win.sql.connection().prepare('SELECT * FROM audit_log ORDER BY ts').all() as Record<string, unknown>[];

describe('audit events', () => {
  it('writes nothing and raises nothing while signed out', async () => {
    await audit.logAuditEvent('auth', 'auth.logout');
    expect(rows()).toEqual([]);
    expect(await audit.listAuditEvents()).toEqual([]);
  });

  it('stores the row for the signed-in user, details NULL when not given', async () => {
    setUserId(win.sql, 'u1');
    await audit.logAuditEvent('export', 'export.pdf.klima', 'period=month');
    await audit.logAuditEvent('auth', 'auth.login.success');
    await audit.logAuditEvent('auth', 'auth.logout', null);
    expect(rows().map((r) => [r.user_id, r.category, r.action, r.details, r.ts])).toEqual([
      ['u1', 'export', 'export.pdf.klima', 'period=month', '2026-12-17T03:00:00.000Z'],
      ['u1', 'auth', 'auth.login.success', null, '2026-12-17T03:00:00.000Z'],
      ['u1', 'auth', 'auth.logout', null, '2026-12-17T03:00:00.000Z'],
    ]);
    expect(rows()[0].id).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
  });

  it('lists newest first within the limit, and never another user rows', async () => {
    const insert = win.sql
      .connection()
      .prepare(
        "INSERT INTO audit_log (id, user_id, category, action, details, ts) VALUES (?, ?, 'export', ?, NULL, ?)",
      );
    for (let i = 0; i < 1005; i++) {
      insert.run(`a${i}`, 'u1', `a.${i}`, new Date(Date.UTC(2026, 0, 1) + i * 1000).toISOString());
    }
    insert.run('b0', 'u2', 'b.0', '2026-12-31T00:00:00.000Z');
    setUserId(win.sql, 'u1');
    const listed = await audit.listAuditEvents();
    expect(listed).toHaveLength(1000);
    expect(listed[0]).toEqual({
      id: 'a1004',
      category: 'export',
      action: 'a.1004',
      details: null,
      ts: '2026-01-01T00:16:44.000Z',
    });
    expect(listed.some((e) => e.id === 'b0')).toBe(false);
    expect(await audit.listAuditEvents(2000)).toHaveLength(1005);
    setUserId(win.sql, 'u2');
    expect((await audit.listAuditEvents()).map((e) => e.id)).toEqual(['b0']);
  });

  it('only warns when the database fails', async () => {
    setUserId(win.sql, 'u1');
    win.sql.connection().prepare('DROP TABLE audit_log').run();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await expect(audit.logAuditEvent('auth', 'auth.logout')).resolves.toBeUndefined();
    expect(warn.mock.calls[0][0]).toBe('[auditService] logAuditEvent failed:');
    await expect(audit.listAuditEvents()).rejects.toBeTruthy();
  });
});
