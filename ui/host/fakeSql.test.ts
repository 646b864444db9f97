import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeHost } from './fakeHost';
import { installFakeSql, type FakeSql } from './fakeSql';
import { Database } from './sql';

let dir: string;
let sql: FakeSql;
beforeEach(() => {
  dir = mkdtempSync(join(tmpdir(), 'kvx-sql-'));
  sql = installFakeSql(installFakeHost(), dir);
});
afterEach(() => {
  sql.closeAll();
  rmSync(dir, { recursive: true, force: true });
});

describe('the SQL handle over the fake SQL service', () => {
  it('binds $N by name, whatever the order they appear in', async () => {
    const db = await Database.load('sqlite:t.db');
    await db.execute('CREATE TABLE t (a TEXT, b TEXT, n)');
    expect(await db.execute('INSERT INTO t (b, a, n) VALUES ($2, $1, $2)', ['first', 'second'])).toEqual({
      rowsAffected: 1,
      lastInsertId: 1,
    });
    expect(await db.select('SELECT a, b, n FROM t WHERE a = $1', ['first'])).toEqual([
      { a: 'first', b: 'second', n: 'second' },
    ]);
  });

  it('binds whole numbers as integers, flags as 0/1 and a missing value as NULL', async () => {
    const db = await Database.load('sqlite:t.db');
    expect(
      await db.select('SELECT typeof($1) AS i, typeof($2) AS r, $3 AS yes, $4 AS no, $5 AS missing', [
        5,
        5.5,
        true,
        false,
      ]),
    ).toEqual([{ i: 'integer', r: 'real', yes: 1, no: 0, missing: null }]);
  });

  it('enforces foreign keys and refuses a second statement', async () => {
    const db = await Database.load('sqlite:t.db');
    await db.execute('CREATE TABLE p (id TEXT PRIMARY KEY)');
    await db.execute('CREATE TABLE c (id TEXT, p TEXT REFERENCES p(id))');
    await expect(db.execute("INSERT INTO c VALUES ('1', 'none')")).rejects.toBe('FOREIGN KEY constraint failed');
    await expect(db.execute('SELECT 1; SELECT 2')).rejects.toMatch(/more than one statement/);
    expect(await db.select('SELECT journal_mode FROM pragma_journal_mode')).toEqual([{ journal_mode: 'wal' }]);
  });

  it('refuses a database outside the folder and can be made to fail', async () => {
    await expect(Database.load('sqlite:../x.db')).rejects.toBe('Invalid database name: sqlite:../x.db');
    await expect(Database.load('kvx.db')).rejects.toBe('Invalid database name: kvx.db');
    const db = await Database.load('sqlite:t.db');
    sql.failWhen = (call) => (call.cmd === 'execute' ? 'database is locked' : undefined);
    await expect(db.execute('CREATE TABLE x (a)')).rejects.toBe('database is locked');
    expect(await db.select('SELECT 1 AS one')).toEqual([{ one: 1 }]);
  });

  it('gives records keyed by column name from the compact wire form, whatever the names', async () => {
    const db = await Database.load('sqlite:t.db');
    // A name given twice keeps its first place and its last value, as the host's keyed rows do.
    const rows = await db.select<Record<string, unknown>>(
      'SELECT 1 AS a, 2 AS b, 3 AS a, 4 AS "__proto__", 5 AS constructor, 6 AS "" UNION ALL SELECT 7, 8, 9, 10, 11, 12',
    );
    expect(rows.map((row) => Object.entries(row))).toEqual([
      [
        ['a', 3],
        ['b', 2],
        ['__proto__', 4],
        ['constructor', 5],
        ['', 6],
      ],
      [
        ['a', 9],
        ['b', 8],
        ['__proto__', 10],
        ['constructor', 11],
        ['', 12],
      ],
    ]);
    expect(Object.getPrototypeOf(rows[0])).toBe(Object.prototype);
    expect(Object.hasOwn(rows[1], '__proto__')).toBe(true);
    expect(await db.select('SELECT 1 AS one WHERE 0')).toEqual([]);
  });
});
