// The fake host's SQL service: real SQLite files in a folder of the test's choosing, with the
// host's rules (named `$N` binding, one statement per call, pragmas set at open).
import BetterSqlite3 from 'better-sqlite3';
import { join } from 'node:path';
import type { CompactRows, SqlOutcome, SqlStatement, SqlValue } from './commands';
import { CONNECTION_PRAGMAS } from './sql';
import type { FakeHost } from './fakeHost';

type Connection = BetterSqlite3.Database;

export interface SqlCall {
  cmd: 'load' | 'execute' | 'select';
  db: string;
  query: string;
}

export interface FakeSql {
  // The connection behind a connection string, for a test to arrange or inspect rows directly.
  connection(db?: string): Connection;
  // Called before every command; a returned text fails that call with the text, as a busy or
  // broken database would.
  failWhen: ((call: SqlCall) => string | undefined) | null;
  closeAll(): void;
}

const PREFIX = 'sqlite:';

export function installFakeSql(host: FakeHost, dir: string): FakeSql {
  const connections = new Map<string, Connection>();

  const open = (db: string): Connection => {
    const existing = connections.get(db);
    if (existing) return existing;
    const name = db.startsWith(PREFIX) ? db.slice(PREFIX.length) : '';
    if (!name || name.includes('/') || name.includes('\\') || name.includes('..')) {
      throw `Invalid database name: ${db}`;
    }
    const conn = new BetterSqlite3(join(dir, name));
    for (const pragma of CONNECTION_PRAGMAS) conn.pragma(pragma);
    connections.set(db, conn);
    return conn;
  };

  const sql: FakeSql = {
    failWhen: null,
    connection(db = 'sqlite:kvx.db') {
      return open(db);
    },
    closeAll() {
      for (const conn of connections.values()) conn.close();
      connections.clear();
    },
  };

  const gate = (call: SqlCall) => {
    const failure = sql.failWhen?.(call);
    if (failure !== undefined) throw failure;
  };

  const prepare = (db: string, query: string) => {
    const conn = connections.get(db);
    if (!conn) throw `database ${db} not loaded`;
    try {
      return conn.prepare(query);
    } catch (error) {
      throw (error as Error).message;
    }
  };

  host.handle('plugin:sql|load', ({ db }) => {
    gate({ cmd: 'load', db, query: '' });
    open(db);
    return db;
  });
  const execute = (db: string, query: string, values: SqlValue[] = []): [number, number] => {
    gate({ cmd: 'execute', db, query });
    const stmt = prepare(db, query);
    try {
      const params = bindByName(query, values);
      if (stmt.reader) {
        stmt.all(params);
        return [0, 0];
      }
      const info = stmt.run(params);
      return [info.changes, Number(info.lastInsertRowid)];
    } catch (error) {
      throw (error as Error).message;
    }
  };
  host.handle('plugin:sql|execute', (args) => {
    if (!('statements' in args)) return execute(args.db, args.query, args.values);
    if (!connections.has(args.db)) throw `database ${args.db} not loaded`;
    const outcomes: SqlOutcome[] = [];
    for (const { query, values } of args.statements as SqlStatement[]) {
      try {
        outcomes.push({ ok: execute(args.db, query, values) });
      } catch (error) {
        outcomes.push({ err: String(error) });
        if (args.stopAtFailure) break;
      }
    }
    return outcomes;
  });
  host.handle('plugin:sql|select', ({ db, query, values, compact }) => {
    gate({ cmd: 'select', db, query });
    const stmt = prepare(db, query);
    try {
      const params = bindByName(query, values);
      if (!stmt.reader) {
        stmt.run(params);
        return compact ? { columns: [], rows: [] } : [];
      }
      if (!compact) return stmt.all(params) as Record<string, SqlValue>[];
      return compactRows(
        stmt.columns().map((c) => c.name),
        stmt.raw(true).all(params) as SqlValue[][],
      );
    } catch (error) {
      throw (error as Error).message;
    }
  });
  host.handle('plugin:sql|close', ({ db }) => {
    const names = db ? [db] : [...connections.keys()];
    for (const name of names) {
      connections.get(name)?.close();
      connections.delete(name);
    }
    return true;
  });
  return sql;
}

// SQLite treats `$1` as a named parameter, so each one is bound by its name from values[N-1];
// a name without a value binds NULL, as an unbound parameter would.
function bindByName(query: string, values: SqlValue[]): Record<string, unknown> {
  const params: Record<string, unknown> = {};
  for (const match of query.matchAll(/\$(\d+)/g)) {
    const n = Number(match[1]);
    params[match[1]] = toSqlite(values[n - 1] ?? null);
  }
  return params;
}

// Whole numbers bind as INTEGER and flags as 0/1, as the host binds JSON values.
function toSqlite(value: SqlValue): unknown {
  if (typeof value === 'boolean') return value ? 1 : 0;
  if (typeof value === 'number' && Number.isSafeInteger(value)) return BigInt(value);
  return value;
}

// The host's compact row set: a name given twice is one column, in its first place, holding the last
// of its values (as a keyed record would).
function compactRows(names: string[], rows: SqlValue[][]): CompactRows {
  const columns: string[] = [];
  const slot: number[] = names.map((name) => {
    const at = columns.indexOf(name);
    if (at >= 0) return at;
    columns.push(name);
    return columns.length - 1;
  });
  if (columns.length === names.length) return { columns, rows };
  return {
    columns,
    rows: rows.map((values) => {
      const out: SqlValue[] = new Array(columns.length);
      values.forEach((value, c) => (out[slot[c]] = value));
      return out;
    }),
  };
}
