import BetterSqlite3 from 'better-sqlite3';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { openTestWindow, type TestWindow } from './testWindow';

let win: TestWindow;
afterEach(() => {
  vi.restoreAllMocks();
  win?.dispose();
});

type Conn = BetterSqlite3.Database;

function columnsOf(conn: Conn, table: string): string[] {
  const rows = conn.prepare(`SELECT * FROM pragma_table_info('${table}')`).all() as {
    name: string;
    type: string;
    notnull: number;
    dflt_value: string | null;
    pk: number;
  }[];
  return rows.map(
    (c) =>
      `${c.name} ${c.type}${c.pk ? ' PRIMARY KEY' : ''}${c.notnull ? ' NOT NULL' : ''}${
        c.dflt_value !== null ? ` DEFAULT ${c.dflt_value}` : ''
      }`,
  );
}

function schemaOf(conn: Conn) {
  const tables = (
    conn.prepare("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name").all() as { name: string }[]
  ).map((t) => t.name);
  return Object.fromEntries(tables.map((t) => [t, columnsOf(conn, t)]));
}

const settingsOf = (conn: Conn) =>
  Object.fromEntries(
    (conn.prepare('SELECT key, value FROM settings').all() as { key: string; value: string }[]).map((r) => [
      r.key,
      r.value,
    ]),
  );

const EXPECTED_SCHEMA: Record<string, string[]> = {
  analytics_events: [
    'id TEXT PRIMARY KEY',
    'event_type TEXT NOT NULL',
    'tokens_saved INTEGER DEFAULT 0',
    'cost_saved REAL DEFAULT 0',
    'compression_ratio REAL DEFAULT 0',
    'model TEXT',
    'ts TEXT NOT NULL',
    'user_id TEXT',
  ],
  audit_log: [
    'id TEXT PRIMARY KEY',
    'user_id TEXT NOT NULL',
    'category TEXT NOT NULL',
    'action TEXT NOT NULL',
    'details TEXT',
    'ts TEXT NOT NULL',
  ],
  conversations: [
    'id TEXT PRIMARY KEY',
    'title TEXT NOT NULL',
    'created_at TEXT NOT NULL',
    'updated_at TEXT NOT NULL',
    'auto_titled INTEGER NOT NULL DEFAULT 1',
    'user_id TEXT',
  ],
  help_articles: [
    'id TEXT PRIMARY KEY',
    'category TEXT NOT NULL',
    "lang TEXT NOT NULL DEFAULT 'en'",
    'sort_order INTEGER DEFAULT 0',
    'title TEXT NOT NULL',
    'body TEXT NOT NULL',
    "icon TEXT DEFAULT 'info'",
  ],
  help_faq: [
    'id TEXT PRIMARY KEY',
    "lang TEXT NOT NULL DEFAULT 'en'",
    'sort_order INTEGER DEFAULT 0',
    'question TEXT NOT NULL',
    'answer TEXT NOT NULL',
  ],
  knowledge_docs: [
    'id TEXT PRIMARY KEY',
    'filename TEXT NOT NULL',
    'content TEXT NOT NULL',
    'pinned INTEGER DEFAULT 0',
    'created_at TEXT NOT NULL',
    'user_id TEXT',
  ],
  lab_results: [
    'id TEXT PRIMARY KEY',
    'test_type TEXT NOT NULL',
    'run_at TEXT NOT NULL',
    'result_json TEXT NOT NULL',
    'user_id TEXT',
  ],
  lab_test_definitions: [
    'id TEXT PRIMARY KEY',
    'sort_order INTEGER DEFAULT 0',
    'category TEXT NOT NULL',
    'runner TEXT NOT NULL',
    'rust_command TEXT',
    'script_path_key TEXT',
    'duration_estimate TEXT',
    "icon TEXT DEFAULT 'flask-conical'",
    'name_en TEXT NOT NULL',
    'name_nb TEXT NOT NULL',
    'summary_en TEXT NOT NULL',
    'summary_nb TEXT NOT NULL',
    'details_en TEXT NOT NULL',
    'details_nb TEXT NOT NULL',
    'what_it_measures_en TEXT',
    'what_it_measures_nb TEXT',
    'prerequisites_en TEXT',
    'prerequisites_nb TEXT',
    'enabled INTEGER DEFAULT 1',
  ],
  messages: [
    'id TEXT PRIMARY KEY',
    'conv_id TEXT NOT NULL',
    'role TEXT NOT NULL',
    'content TEXT NOT NULL',
    'tokens_saved INTEGER DEFAULT 0',
    'recall_count INTEGER DEFAULT 0',
    'compression_ratio REAL DEFAULT 0',
    'original_tokens INTEGER DEFAULT 0',
    'compressed_tokens INTEGER DEFAULT 0',
    'cost_with_corvina REAL DEFAULT 0',
    'cost_without_corvina REAL DEFAULT 0',
    'model_used TEXT',
    'routing_reason TEXT',
    'recall_keywords TEXT',
    'recall_sources TEXT',
    'ts TEXT NOT NULL',
    'qvs_data TEXT',
    'customer_charge REAL DEFAULT 0',
    'gross_savings REAL DEFAULT 0',
    'balance_after REAL',
    'customer_savings REAL DEFAULT 0',
    'tamrik_profit REAL DEFAULT 0',
    'customer_type TEXT',
    'user_id TEXT',
    'tokens_saved_customer INTEGER DEFAULT 0',
    'tokens_saved_tamrik INTEGER DEFAULT 0',
    'bonus_burn REAL DEFAULT 0',
    'mode TEXT',
    'first_turn INTEGER DEFAULT 0',
    'balance_estimated INTEGER DEFAULT 0',
    'listprice_usd REAL DEFAULT 0',
    'tier TEXT',
    'enterprise_discount_pct_applied REAL DEFAULT 0',
    'request_id TEXT',
  ],
  models: [
    'id TEXT PRIMARY KEY',
    'name TEXT NOT NULL',
    'provider TEXT NOT NULL',
    'provider_key TEXT NOT NULL',
    'input_price_per_1k REAL NOT NULL',
    'output_price_per_1k REAL NOT NULL',
    'available INTEGER DEFAULT 1',
    'updated_at TEXT NOT NULL',
    'user_id TEXT',
    'categories TEXT',
  ],
  // `user_id` is this build's addition: the user whose token may send the row.
  outbox: [
    'id TEXT PRIMARY KEY',
    'endpoint TEXT NOT NULL',
    'method TEXT NOT NULL',
    'body TEXT',
    'headers TEXT',
    'created_at TEXT NOT NULL',
    'attempts INTEGER NOT NULL DEFAULT 0',
    'next_retry_at TEXT NOT NULL',
    'last_error TEXT',
    'kind TEXT NOT NULL',
    'dedupe_key TEXT',
    'user_id TEXT',
  ],
  settings: ['key TEXT PRIMARY KEY', 'value TEXT NOT NULL'],
};

const EXPECTED_INDEXES = [
  'idx_analytics_user_ts analytics_events user_id,ts',
  'idx_audit_log_user_ts audit_log user_id,ts',
  'idx_conversations_user_updated conversations user_id,updated_at',
  'idx_messages_conv_ts messages conv_id,ts',
  'idx_messages_user_role_ts messages user_id,role,ts',
  'idx_outbox_due outbox next_retry_at,attempts',
];

function indexesOf(conn: Conn): string[] {
  const indexes = conn
    .prepare("SELECT name, tbl_name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%' ORDER BY name")
    .all() as { name: string; tbl_name: string }[];
  return indexes.map((i) => {
    const cols = (conn.prepare(`SELECT name FROM pragma_index_info('${i.name}')`).all() as { name: string }[]).map(
      (c) => c.name,
    );
    return `${i.name} ${i.tbl_name} ${cols.join(',')}`;
  });
}

const SEEDS = {
  USER_ID: '',
  USER_EMAIL: '',
  AGENT_ID: '',
  CORVINA_ENDPOINT: 'https://api.tamrik.no',
  QUARN_AUTH_URL: 'https://tamrik.no/api/auth',
  theme: 'dark',
  language: 'en',
};

describe('a fresh database', () => {
  it('has exactly the tables, columns, indexes and seed rows, at version 1.11.0', async () => {
    win = await openTestWindow();
    const { getDb } = await import('./db');
    await getDb();
    const conn = win.sql.connection();
    expect(schemaOf(conn)).toEqual(EXPECTED_SCHEMA);
    expect(indexesOf(conn)).toEqual(EXPECTED_INDEXES);
    const desc = conn
      .prepare("SELECT \"desc\" FROM pragma_index_xinfo('idx_messages_user_role_ts') WHERE name = 'ts'")
      .get();
    expect(desc).toEqual({ desc: 1 });
    expect(conn.prepare("SELECT * FROM pragma_foreign_key_list('messages')").get()).toMatchObject({
      table: 'conversations',
      from: 'conv_id',
      to: 'id',
    });
    expect(settingsOf(conn)).toEqual({ ...SEEDS, DB_VERSION: '1.11.0' });
  });

  it('hands later calls the same handle, and a second window keeps seed values changed since', async () => {
    win = await openTestWindow();
    const { getDb } = await import('./db');
    const first = await getDb();
    expect(await getDb()).toBe(first);
    win.sql.connection().prepare("UPDATE settings SET value = 'light' WHERE key = 'theme'").run();
    win.sql.closeAll();

    const second = await openTestWindow(win.dir);
    win = second;
    await (await import('./db')).getDb();
    expect(settingsOf(second.sql.connection()).theme).toBe('light');
  });
});

// Columns of older files, by the version whose migration step adds them to a file created before it.
const ADDED_COLUMNS: [string, string, string][] = [
  ['1.2.0', 'messages', 'qvs_data TEXT'],
  ['1.3.0', 'messages', 'customer_charge REAL DEFAULT 0'],
  ['1.3.0', 'messages', 'gross_savings REAL DEFAULT 0'],
  ['1.3.0', 'messages', 'balance_after REAL'],
  ['1.4.0', 'messages', 'customer_savings REAL DEFAULT 0'],
  ['1.4.0', 'messages', 'tamrik_profit REAL DEFAULT 0'],
  ['1.4.0', 'messages', 'customer_type TEXT'],
  ['1.5.0', 'conversations', 'user_id TEXT'],
  ['1.5.0', 'messages', 'user_id TEXT'],
  ['1.5.0', 'knowledge_docs', 'user_id TEXT'],
  ['1.5.0', 'lab_results', 'user_id TEXT'],
  ['1.5.0', 'analytics_events', 'user_id TEXT'],
  ['1.6.0', 'messages', 'tokens_saved_customer INTEGER DEFAULT 0'],
  ['1.6.0', 'messages', 'tokens_saved_tamrik INTEGER DEFAULT 0'],
  ['1.7.1', 'messages', 'bonus_burn REAL DEFAULT 0'],
  ['1.8.0', 'messages', 'mode TEXT'],
  ['1.8.0', 'messages', 'first_turn INTEGER DEFAULT 0'],
  ['1.8.0', 'messages', 'balance_estimated INTEGER DEFAULT 0'],
  ['1.8.0', 'messages', 'listprice_usd REAL DEFAULT 0'],
  ['1.8.0', 'messages', 'tier TEXT'],
  ['1.8.0', 'messages', 'enterprise_discount_pct_applied REAL DEFAULT 0'],
  ['1.8.0', 'messages', 'request_id TEXT'],
  ['1.9.0', 'models', 'user_id TEXT'],
  ['1.9.0', 'models', 'categories TEXT'],
  ['1.10.0', 'conversations', 'auto_titled INTEGER NOT NULL DEFAULT 1'],
  ['1.11.0', 'messages', 'recall_sources TEXT'],
];

const dotted = (v: string) => v.split('.').map(Number);
const notNewer = (a: string, b: string) => {
  const [x, y] = [dotted(a), dotted(b)];
  for (let i = 0; i < 3; i++) if ((x[i] ?? 0) !== (y[i] ?? 0)) return (x[i] ?? 0) < (y[i] ?? 0);
  return true;
};

// A file as a build of `schemaVersion` left it (the outbox still without its user column).
function writeOldFile(dir: string, schemaVersion: string, settings: Record<string, string>) {
  const conn = new BetterSqlite3(join(dir, 'kvx.db'));
  const base: Record<string, string[]> = {
    conversations: [
      'id TEXT PRIMARY KEY',
      'title TEXT NOT NULL',
      'created_at TEXT NOT NULL',
      'updated_at TEXT NOT NULL',
    ],
    messages: [
      'id TEXT PRIMARY KEY',
      'conv_id TEXT NOT NULL REFERENCES conversations(id)',
      'role TEXT NOT NULL',
      'content TEXT NOT NULL',
      'tokens_saved INTEGER DEFAULT 0',
      'recall_count INTEGER DEFAULT 0',
      'compression_ratio REAL DEFAULT 0',
      'original_tokens INTEGER DEFAULT 0',
      'compressed_tokens INTEGER DEFAULT 0',
      'cost_with_corvina REAL DEFAULT 0',
      'cost_without_corvina REAL DEFAULT 0',
      'model_used TEXT',
      'routing_reason TEXT',
      'recall_keywords TEXT',
      'ts TEXT NOT NULL',
    ],
    settings: ['key TEXT PRIMARY KEY', 'value TEXT NOT NULL'],
    lab_results: [
      'id TEXT PRIMARY KEY',
      'test_type TEXT NOT NULL',
      'run_at TEXT NOT NULL',
      'result_json TEXT NOT NULL',
    ],
    knowledge_docs: [
      'id TEXT PRIMARY KEY',
      'filename TEXT NOT NULL',
      'content TEXT NOT NULL',
      'pinned INTEGER DEFAULT 0',
      'created_at TEXT NOT NULL',
    ],
    analytics_events: [
      'id TEXT PRIMARY KEY',
      'event_type TEXT NOT NULL',
      'tokens_saved INTEGER DEFAULT 0',
      'cost_saved REAL DEFAULT 0',
      'compression_ratio REAL DEFAULT 0',
      'model TEXT',
      'ts TEXT NOT NULL',
    ],
    models: [
      'id TEXT PRIMARY KEY',
      'name TEXT NOT NULL',
      'provider TEXT NOT NULL',
      'provider_key TEXT NOT NULL',
      'input_price_per_1k REAL NOT NULL',
      'output_price_per_1k REAL NOT NULL',
      'available INTEGER DEFAULT 1',
      'updated_at TEXT NOT NULL',
    ],
    outbox: [
      'id TEXT PRIMARY KEY',
      'endpoint TEXT NOT NULL',
      'method TEXT NOT NULL',
      'body TEXT',
      'headers TEXT',
      'created_at TEXT NOT NULL',
      'attempts INTEGER NOT NULL DEFAULT 0',
      'next_retry_at TEXT NOT NULL',
      'last_error TEXT',
      'kind TEXT NOT NULL',
      'dedupe_key TEXT',
    ],
  };
  for (const [version, table, column] of ADDED_COLUMNS) {
    if (schemaVersion !== '0' && notNewer(version, schemaVersion)) base[table].push(column);
  }
  for (const [table, columns] of Object.entries(base)) conn.exec(`CREATE TABLE ${table} (${columns.join(', ')})`);
  const insert = conn.prepare('INSERT INTO settings (key, value) VALUES (?, ?)');
  for (const [key, value] of Object.entries(settings)) insert.run(key, value);
  const ts = '2026-01-01T00:00:00.000Z';
  conn.prepare("INSERT INTO conversations (id, title, created_at, updated_at) VALUES ('c1', 't', ?, ?)").run(ts, ts);
  conn.prepare("INSERT INTO messages (id, conv_id, role, content, ts) VALUES ('m1', 'c1', 'user', 'hi', ?)").run(ts);
  conn.prepare("INSERT INTO knowledge_docs (id, filename, content, created_at) VALUES ('k1', 'f', 'x', ?)").run(ts);
  conn.prepare("INSERT INTO lab_results (id, test_type, run_at, result_json) VALUES ('l1', 't', ?, '{}')").run(ts);
  conn.prepare("INSERT INTO analytics_events (id, event_type, ts) VALUES ('a1', 'e', ?)").run(ts);
  conn.close();
}

const SECRETS = {
  CORVINA_API_KEY: 'k',
  PROVIDER_API_KEY: 'p',
  PROVIDER_API_KEY_ANTHROPIC: 'a',
  PROVIDER_API_KEY_OPENAI: 'o',
  AUTH_TOKEN: 't',
  REFRESH_TOKEN: 'r',
};
const OLD_ENDPOINTS = { CORVINA_ENDPOINT: 'https://old.example', QUARN_AUTH_URL: 'https://old.example/api/auth' };
const sorted = (schema: Record<string, string[]>) =>
  Object.fromEntries(Object.entries(schema).map(([t, cols]) => [t, [...cols].sort()]));
const USER_TABLES = ['conversations', 'messages', 'knowledge_docs', 'lab_results', 'analytics_events'];

describe('an older database', () => {
  it.each([
    // name, schema the file holds, DB_VERSION row (undefined: none), USER_ID, migrated, owner of old rows afterwards
    ['before 1.5.0 without a user', '1.4.0', '1.4.0', '', true, null],
    ['before 1.5.0 with a user', '1.0.0', undefined, 'u1', true, 'u1'],
    ['"1.8.0" with a user', '1.8.0', '1.8.0', 'u1', true, null],
    ['"1.11"', '1.11.0', '1.11', 'u1', false, null],
    ['"2.0.0"', '1.11.0', '2.0.0', '', false, null],
    ['"abc"', '1.0.0', 'abc', 'u2', true, 'u2'],
  ])('%s migrates to the current schema', async (_name, schemaVersion, storedVersion, userId, migrated, owner) => {
    const dir = mkdtempSync(join(tmpdir(), 'kvx-old-'));
    writeOldFile(dir, schemaVersion, {
      ...(storedVersion === undefined ? {} : { DB_VERSION: storedVersion }),
      USER_ID: userId,
      ...SECRETS,
      ...OLD_ENDPOINTS,
    });
    win = await openTestWindow(dir);
    await (await import('./db')).getDb();
    const conn = win.sql.connection();

    expect(sorted(schemaOf(conn))).toEqual(sorted(EXPECTED_SCHEMA));
    expect(indexesOf(conn)).toEqual(EXPECTED_INDEXES);
    const settings = settingsOf(conn);
    if (migrated) {
      expect(settings).toEqual({ ...SEEDS, USER_ID: userId, DB_VERSION: '1.11.0' });
    } else {
      expect(settings).toEqual({ ...SEEDS, ...SECRETS, ...OLD_ENDPOINTS, USER_ID: userId, DB_VERSION: storedVersion });
    }
    for (const table of USER_TABLES) {
      expect(conn.prepare(`SELECT user_id FROM ${table}`).get(), table).toEqual({ user_id: owner });
    }
    expect(conn.prepare('SELECT user_id, categories FROM models').all()).toEqual([]);
  });

  it('stops before the version is written when a step fails, and the next open completes it', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'kvx-old-'));
    writeOldFile(dir, '1.4.0', { DB_VERSION: '1.4.0', USER_ID: 'u1' });
    win = await openTestWindow(dir);
    const { getDb } = await import('./db');
    win.sql.failWhen = (call) => (call.query.includes('ADD COLUMN bonus_burn') ? 'database is locked' : undefined);
    await expect(getDb()).rejects.toBe('database is locked');
    const conn = win.sql.connection();
    expect(settingsOf(conn).DB_VERSION).toBe('1.4.0');

    win.sql.failWhen = null;
    await getDb();
    expect(sorted(schemaOf(conn))).toEqual(sorted(EXPECTED_SCHEMA));
    expect(settingsOf(conn).DB_VERSION).toBe('1.11.0');
    expect(win.host.calls.filter((c) => c.cmd === 'plugin:sql|load')).toHaveLength(1);
  });

  it('never marks a fresh file current when a column could not be added', async () => {
    win = await openTestWindow();
    const { getDb } = await import('./db');
    win.sql.failWhen = (call) => (call.query.includes('ADD COLUMN qvs_data') ? 'database is locked' : undefined);
    await expect(getDb()).rejects.toBe('database is locked');
    expect(settingsOf(win.sql.connection()).DB_VERSION).toBeUndefined();
    win.sql.failWhen = null;
    await getDb();
    expect(schemaOf(win.sql.connection())).toEqual(EXPECTED_SCHEMA);
  });
});

describe('opening', () => {
  it('loads once for three parallel callers, who all get the handle after the seeders', async () => {
    win = await openTestWindow();
    const order: string[] = [];
    const ports = await import('./ports');
    ports.provideHelpSeeder(async () => async () => {
      order.push('help:start');
      // A seeder asks for the handle itself and must get the one being set up.
      const db = await (await import('./db')).getDb();
      await db.execute("INSERT INTO help_faq (id, question, answer) VALUES ('f1', 'q', 'a')");
      order.push('help:end');
    });
    ports.provideLabSeeder(async () => async () => {
      await (await import('./db')).getDb();
      order.push('lab:end');
    });
    const { getDb } = await import('./db');
    const handles = await Promise.all(
      [1, 2, 3].map((n) =>
        getDb().then((db) => {
          order.push(`caller${n}`);
          return db;
        }),
      ),
    );
    expect(new Set(handles).size).toBe(1);
    expect(order).toEqual(['help:start', 'help:end', 'lab:end', 'caller1', 'caller2', 'caller3']);
    expect(win.host.calls.filter((c) => c.cmd === 'plugin:sql|load')).toHaveLength(1);
  });

  it("gives a failing seeder's error to the first caller only and does not set up again", async () => {
    win = await openTestWindow();
    const seeded = vi.fn(async () => {
      throw new Error('help seed failed');
    });
    (await import('./ports')).provideHelpSeeder(async () => seeded);
    const { getDb } = await import('./db');
    const [first, waiting] = [getDb(), getDb()];
    await expect(first).rejects.toThrow('help seed failed');
    const db = await waiting;
    await expect(getDb()).resolves.toBe(db);
    expect(seeded).toHaveBeenCalledTimes(1);
    expect(settingsOf(win.sql.connection()).DB_VERSION).toBe('1.11.0');
  });

  it("asks for both seeders' code before the first statement is answered, and runs them after the last", async () => {
    win = await openTestWindow();
    const order: string[] = [];
    const ports = await import('./ports');
    ports.provideHelpSeeder(async () => {
      order.push('help:load');
      return async () => void order.push('help:run');
    });
    ports.provideLabSeeder(async () => {
      order.push('lab:load');
      return async () => void order.push('lab:run');
    });
    win.sql.failWhen = () => void order.push('statement');
    await (await import('./db')).getDb();
    const statements = order.filter((step) => step === 'statement');
    expect(statements.length).toBeGreaterThan(0);
    expect(order).toEqual(['help:load', 'lab:load', ...statements, 'help:run', 'lab:run']);
  });

  // A seeder's code that cannot be loaded counts as that seeder failing, and only when the set-up gets
  // there: an earlier failure is the one reported.
  it.each([
    ['fails the first caller once the schema is complete', null, 'chunk lost', '1.11.0'],
    [
      'leaves an earlier failure of the set-up as the one reported',
      'CREATE TABLE IF NOT EXISTS outbox',
      'disk I/O error',
      undefined,
    ],
  ])("a help seeder's code that cannot be loaded %s", async (_name, failingStatement, error, version) => {
    win = await openTestWindow();
    const ports = await import('./ports');
    ports.provideHelpSeeder(() => Promise.reject(new Error('chunk lost')));
    const lab = vi.fn(async () => {});
    ports.provideLabSeeder(async () => lab);
    win.sql.failWhen = (call) =>
      failingStatement && call.query.includes(failingStatement) ? 'disk I/O error' : undefined;
    const failure = await (await import('./db')).getDb().then(
      () => null,
      (reason: unknown) => reason,
    );
    expect(String(failure)).toContain(error);
    expect(settingsOf(win.sql.connection()).DB_VERSION).toBe(version);
    expect(lab).not.toHaveBeenCalled();
  });

  it('lets two windows set up the same older file at the same time', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'kvx-old-'));
    writeOldFile(dir, '1.0.0', { USER_ID: 'u1' });
    win = await openTestWindow(dir);
    const first = await import('./db');
    // A query makes the module loader give a second instance, as the other window holds its own.
    const second = (await import(/* @vite-ignore */ './db?window=2' as string)) as typeof first;
    await Promise.all([first.getDb(), second.getDb()]);
    const conn = win.sql.connection();
    expect(sorted(schemaOf(conn))).toEqual(sorted(EXPECTED_SCHEMA));
    expect(settingsOf(conn)).toEqual({ ...SEEDS, USER_ID: 'u1', DB_VERSION: '1.11.0' });
    expect(conn.prepare('SELECT user_id FROM messages').get()).toEqual({ user_id: 'u1' });
  });

  it('opens a current file in a handful of calls to the host, each statement still run in turn', async () => {
    win = await openTestWindow();
    await (await import('./db')).getDb();
    // The other window opens the file the first one set up, as every start after the first does.
    const before = win.host.calls.length;
    const ran: string[] = [];
    win.sql.failWhen = (call) => void ran.push(call.query);
    const other = (await import(/* @vite-ignore */ './db?window=2' as string)) as typeof import('./db');
    await other.getDb();
    const calls = win.host.calls.slice(before).filter((c) => c.cmd.startsWith('plugin:sql|'));
    // Load, pragmas, tables and seed rows, the version read, indexes, retention.
    expect(calls.length).toBeLessThanOrEqual(6);
    const position = (start: string) => ran.findIndex((query) => query.startsWith(start));
    const steps = [
      'PRAGMA foreign_keys',
      'CREATE TABLE IF NOT EXISTS conversations',
      'CREATE TABLE IF NOT EXISTS lab_test_definitions',
      'INSERT OR IGNORE INTO settings',
      'SELECT (SELECT value FROM settings',
      'CREATE INDEX IF NOT EXISTS idx_messages_conv_ts',
      'DELETE FROM audit_log',
      'DELETE FROM outbox',
    ];
    expect(steps.map(position)).toEqual(steps.map(position).toSorted((a, b) => a - b));
    expect(steps.map(position).every((at) => at >= 0)).toBe(true);
  });

  it('stops the set-up at a failing table and runs nothing after it', async () => {
    win = await openTestWindow();
    const ran: string[] = [];
    win.sql.failWhen = (call) => {
      ran.push(call.query);
      return call.query.includes('CREATE TABLE IF NOT EXISTS outbox') ? 'disk I/O error' : undefined;
    };
    await expect((await import('./db')).getDb()).rejects.toBe('disk I/O error');
    expect(ran.at(-1)).toContain('CREATE TABLE IF NOT EXISTS outbox');
    expect(settingsOf(win.sql.connection())).toEqual({});
  });

  it('tries to load again after a failed load', async () => {
    win = await openTestWindow();
    const { getDb } = await import('./db');
    win.sql.failWhen = (call) => (call.cmd === 'load' ? 'unable to open database file' : undefined);
    await expect(getDb()).rejects.toBe('unable to open database file');
    win.sql.failWhen = null;
    await expect(getDb()).resolves.toBeTruthy();
    expect(win.host.calls.filter((c) => c.cmd === 'plugin:sql|load')).toHaveLength(2);
  });

  it('warns about a failed index or retention and goes on to the rest', async () => {
    win = await openTestWindow();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const ran: string[] = [];
    win.sql.failWhen = (call) => {
      ran.push(call.query);
      return call.query.includes('idx_messages_conv_ts') || call.query.startsWith('DELETE FROM audit_log')
        ? 'disk I/O error'
        : undefined;
    };
    await (await import('./db')).getDb();
    expect(warn.mock.calls).toEqual([
      [
        '[db] index creation failed:',
        'CREATE INDEX IF NOT EXISTS idx_messages_conv_ts ON messages (conv_id, ts)',
        'disk I/O error',
      ],
      ['[db] retention pruning failed (non-critical):', 'disk I/O error'],
    ]);
    expect(indexesOf(win.sql.connection())).toHaveLength(EXPECTED_INDEXES.length - 1);
    // The outbox statement is not run once the audit one failed.
    expect(ran.some((query) => query.startsWith('DELETE FROM outbox'))).toBe(false);
  });

  it('warns about a failed pragma and goes on', async () => {
    win = await openTestWindow();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    win.sql.failWhen = (call) => (call.query === 'PRAGMA journal_mode = WAL' ? 'cannot change mode' : undefined);
    await (await import('./db')).getDb();
    expect(warn).toHaveBeenCalledWith('[db] PRAGMA journal_mode = WAL failed:', 'cannot change mode');
  });
});

describe('retention', () => {
  const isoDate = (shift: (d: Date) => void) => {
    const d = new Date();
    shift(d);
    return d.toISOString().slice(0, 10);
  };

  it('prunes audit rows older than two years and given-up outbox rows older than seven days', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'kvx-ret-'));
    win = await openTestWindow(dir);
    const { getDb } = await import('./db');
    await getDb();
    const conn = win.sql.connection();
    const twoYears = isoDate((d) => d.setUTCFullYear(d.getUTCFullYear() - 2));
    const twoYearsAndADay = isoDate((d) => {
      d.setUTCFullYear(d.getUTCFullYear() - 2);
      d.setUTCDate(d.getUTCDate() - 1);
    });
    const audit = conn.prepare(
      "INSERT INTO audit_log (id, user_id, category, action, ts) VALUES (?, 'u', 'c', 'a', ?)",
    );
    audit.run('same-day', `${twoYears}T00:00:00.000Z`);
    audit.run('day-before', `${twoYearsAndADay}T23:59:59.999Z`);
    const outbox = conn.prepare(
      "INSERT INTO outbox (id, endpoint, method, created_at, attempts, next_retry_at, kind) VALUES (?, '/x', 'PUT', ?, ?, ?, 'theme')",
    );
    const daysAgo = (n: number) => new Date(Date.now() - n * 86_400_000).toISOString();
    outbox.run('gave-up-3d', daysAgo(3), 6, daysAgo(3));
    outbox.run('gave-up-8d', daysAgo(8), 6, daysAgo(8));
    outbox.run('waiting-old', daysAgo(400), 5, daysAgo(400));

    // The next window's open prunes.
    win.sql.closeAll();
    const next = await openTestWindow(dir);
    await (await import('./db')).getDb();
    const after = next.sql.connection();
    expect(after.prepare('SELECT id FROM audit_log').all()).toEqual([{ id: 'same-day' }]);
    expect(after.prepare('SELECT id FROM outbox ORDER BY id').all()).toEqual([
      { id: 'gave-up-3d' },
      { id: 'waiting-old' },
    ]);
    win = next;
  });
});

describe('compareVersions', () => {
  it.each([
    ['1.11', '1.11.0', 0],
    ['1.10.0', '1.9.0', 1],
    ['abc', '0', 0],
    ['1.8.0', '1.11.0', -1],
    ['2.0.0', '1.11.0', 1],
    ['1.2x.3', '1.2.3', 0],
    ['', '0.0.1', -1],
  ])('%s vs %s → %i', async (a, b, expected) => {
    const { compareVersions } = await import('./db');
    expect(compareVersions(a, b)).toBe(expected);
  });
});
