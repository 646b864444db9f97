// The window's handle on the local database: opening, schema, migrations, retention and seeding.
import { CONNECTION_PRAGMAS, Database, type SqlStatement } from '../host';
import { loadSeeders, type HelpSeeder, type LabSeeder } from './ports';
import { DEFAULT_AUTH_BASE, DEFAULT_PROXY_BASE } from './serviceAddresses';

export type { Database };

export const DB_URL = 'sqlite:kvx.db';
export const DB_TARGET_VERSION = '1.11.0';

// The seeded service addresses are the settings store's built-in defaults.
export const DEFAULT_CORVINA_ENDPOINT = DEFAULT_PROXY_BASE;
export const DEFAULT_QUARN_AUTH_URL = DEFAULT_AUTH_BASE;

// Keys whose values are secrets: they belong in the credential vault, never in `settings`, where
// older versions kept them.
export const SECRET_SETTING_KEYS = [
  'CORVINA_API_KEY',
  'PROVIDER_API_KEY',
  'PROVIDER_API_KEY_ANTHROPIC',
  'PROVIDER_API_KEY_OPENAI',
  'AUTH_TOKEN',
  'REFRESH_TOKEN',
] as const;

const CREATE_TABLES = [
  `CREATE TABLE IF NOT EXISTS conversations (
    id TEXT PRIMARY KEY,
    title TEXT NOT NULL,
    created_at TEXT NOT NULL,
    updated_at TEXT NOT NULL,
    auto_titled INTEGER NOT NULL DEFAULT 1
  )`,
  `CREATE TABLE IF NOT EXISTS messages (
    id TEXT PRIMARY KEY,
    conv_id TEXT NOT NULL REFERENCES conversations(id),
    role TEXT NOT NULL,
    content TEXT NOT NULL,
    tokens_saved INTEGER DEFAULT 0,
    recall_count INTEGER DEFAULT 0,
    compression_ratio REAL DEFAULT 0,
    original_tokens INTEGER DEFAULT 0,
    compressed_tokens INTEGER DEFAULT 0,
    cost_with_corvina REAL DEFAULT 0,
    cost_without_corvina REAL DEFAULT 0,
    model_used TEXT,
    routing_reason TEXT,
    recall_keywords TEXT,
    recall_sources TEXT,
    ts TEXT NOT NULL
  )`,
  `CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
  )`,
  `CREATE TABLE IF NOT EXISTS lab_results (
    id TEXT PRIMARY KEY,
    test_type TEXT NOT NULL,
    run_at TEXT NOT NULL,
    result_json TEXT NOT NULL
  )`,
  `CREATE TABLE IF NOT EXISTS knowledge_docs (
    id TEXT PRIMARY KEY,
    filename TEXT NOT NULL,
    content TEXT NOT NULL,
    pinned INTEGER DEFAULT 0,
    created_at TEXT NOT NULL
  )`,
  `CREATE TABLE IF NOT EXISTS analytics_events (
    id TEXT PRIMARY KEY,
    event_type TEXT NOT NULL,
    tokens_saved INTEGER DEFAULT 0,
    cost_saved REAL DEFAULT 0,
    compression_ratio REAL DEFAULT 0,
    model TEXT,
    ts TEXT NOT NULL
  )`,
  `CREATE TABLE IF NOT EXISTS models (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    provider TEXT NOT NULL,
    provider_key TEXT NOT NULL,
    input_price_per_1k REAL NOT NULL,
    output_price_per_1k REAL NOT NULL,
    available INTEGER DEFAULT 1,
    updated_at TEXT NOT NULL
  )`,
  `CREATE TABLE IF NOT EXISTS help_articles (
    id TEXT PRIMARY KEY,
    category TEXT NOT NULL,
    lang TEXT NOT NULL DEFAULT 'en',
    sort_order INTEGER DEFAULT 0,
    title TEXT NOT NULL,
    body TEXT NOT NULL,
    icon TEXT DEFAULT 'info'
  )`,
  `CREATE TABLE IF NOT EXISTS help_faq (
    id TEXT PRIMARY KEY,
    lang TEXT NOT NULL DEFAULT 'en',
    sort_order INTEGER DEFAULT 0,
    question TEXT NOT NULL,
    answer TEXT NOT NULL
  )`,
  // `user_id` keeps a queued write with the user whose token may send it.
  `CREATE TABLE IF NOT EXISTS outbox (
    id TEXT PRIMARY KEY,
    endpoint TEXT NOT NULL,
    method TEXT NOT NULL,
    body TEXT,
    headers TEXT,
    created_at TEXT NOT NULL,
    attempts INTEGER NOT NULL DEFAULT 0,
    next_retry_at TEXT NOT NULL,
    last_error TEXT,
    kind TEXT NOT NULL,
    dedupe_key TEXT,
    user_id TEXT
  )`,
  `CREATE TABLE IF NOT EXISTS audit_log (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL,
    category TEXT NOT NULL,
    action TEXT NOT NULL,
    details TEXT,
    ts TEXT NOT NULL
  )`,
  'CREATE INDEX IF NOT EXISTS idx_audit_log_user_ts ON audit_log (user_id, ts DESC)',
  `CREATE TABLE IF NOT EXISTS lab_test_definitions (
    id TEXT PRIMARY KEY,
    sort_order INTEGER DEFAULT 0,
    category TEXT NOT NULL,
    runner TEXT NOT NULL,
    rust_command TEXT,
    script_path_key TEXT,
    duration_estimate TEXT,
    icon TEXT DEFAULT 'flask-conical',
    name_en TEXT NOT NULL,
    name_nb TEXT NOT NULL,
    summary_en TEXT NOT NULL,
    summary_nb TEXT NOT NULL,
    details_en TEXT NOT NULL,
    details_nb TEXT NOT NULL,
    what_it_measures_en TEXT,
    what_it_measures_nb TEXT,
    prerequisites_en TEXT,
    prerequisites_nb TEXT,
    enabled INTEGER DEFAULT 1
  )`,
];

const SEED_SETTINGS: [string, string][] = [
  ['USER_ID', ''],
  ['USER_EMAIL', ''],
  ['AGENT_ID', ''],
  ['CORVINA_ENDPOINT', DEFAULT_CORVINA_ENDPOINT],
  ['QUARN_AUTH_URL', DEFAULT_QUARN_AUTH_URL],
  ['theme', 'dark'],
  ['language', 'en'],
];

// Indexes created after the migration, since three of them cover columns it adds to older files.
const LATE_INDEXES = [
  'CREATE INDEX IF NOT EXISTS idx_messages_conv_ts ON messages (conv_id, ts)',
  'CREATE INDEX IF NOT EXISTS idx_messages_user_role_ts ON messages (user_id, role, ts DESC)',
  'CREATE INDEX IF NOT EXISTS idx_conversations_user_updated ON conversations (user_id, updated_at DESC)',
  'CREATE INDEX IF NOT EXISTS idx_outbox_due ON outbox (next_retry_at, attempts)',
  'CREATE INDEX IF NOT EXISTS idx_analytics_user_ts ON analytics_events (user_id, ts DESC)',
];

const USER_TABLES = ['conversations', 'messages', 'knowledge_docs', 'lab_results', 'analytics_events'] as const;

const MIGRATION_STEPS: { version: string; statements: string[] }[] = [
  { version: '1.2.0', statements: ['ALTER TABLE messages ADD COLUMN qvs_data TEXT'] },
  {
    version: '1.3.0',
    statements: [
      'ALTER TABLE messages ADD COLUMN customer_charge REAL DEFAULT 0',
      'ALTER TABLE messages ADD COLUMN gross_savings REAL DEFAULT 0',
      'ALTER TABLE messages ADD COLUMN balance_after REAL',
    ],
  },
  {
    version: '1.4.0',
    statements: [
      'ALTER TABLE messages ADD COLUMN customer_savings REAL DEFAULT 0',
      'ALTER TABLE messages ADD COLUMN tamrik_profit REAL DEFAULT 0',
      'ALTER TABLE messages ADD COLUMN customer_type TEXT',
    ],
  },
  { version: '1.5.0', statements: USER_TABLES.map((table) => `ALTER TABLE ${table} ADD COLUMN user_id TEXT`) },
  {
    version: '1.6.0',
    statements: [
      'ALTER TABLE messages ADD COLUMN tokens_saved_customer INTEGER DEFAULT 0',
      'ALTER TABLE messages ADD COLUMN tokens_saved_tamrik INTEGER DEFAULT 0',
    ],
  },
  { version: '1.7.1', statements: ['ALTER TABLE messages ADD COLUMN bonus_burn REAL DEFAULT 0'] },
  {
    version: '1.8.0',
    statements: [
      'ALTER TABLE messages ADD COLUMN mode TEXT',
      'ALTER TABLE messages ADD COLUMN first_turn INTEGER DEFAULT 0',
      'ALTER TABLE messages ADD COLUMN balance_estimated INTEGER DEFAULT 0',
      'ALTER TABLE messages ADD COLUMN listprice_usd REAL DEFAULT 0',
      'ALTER TABLE messages ADD COLUMN tier TEXT',
      'ALTER TABLE messages ADD COLUMN enterprise_discount_pct_applied REAL DEFAULT 0',
      'ALTER TABLE messages ADD COLUMN request_id TEXT',
    ],
  },
  {
    version: '1.9.0',
    statements: ['ALTER TABLE models ADD COLUMN user_id TEXT', 'ALTER TABLE models ADD COLUMN categories TEXT'],
  },
  { version: '1.10.0', statements: ['ALTER TABLE conversations ADD COLUMN auto_titled INTEGER NOT NULL DEFAULT 1'] },
  { version: '1.11.0', statements: ['ALTER TABLE messages ADD COLUMN recall_sources TEXT'] },
];

// Dotted versions compared part by part; each part is the number its leading digits spell (0 if none).
export function compareVersions(a: string, b: string): number {
  const parts = (v: string) => v.split('.').map((p) => Number(/^\d*/.exec(p)![0] || '0'));
  const pa = parts(a);
  const pb = parts(b);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const diff = (pa[i] ?? 0) - (pb[i] ?? 0);
    if (diff !== 0) return diff < 0 ? -1 : 1;
  }
  return 0;
}

let held: Database | null = null;
let ready = false;
let seeding = false;
// Set once the schema and its version are in place; a failure before that makes the next
// getDb run the set-up again instead of handing out a half-built schema.
let schemaComplete = false;
let opening: Promise<Database> | null = null;

// The window's database handle, once set-up has ended. Calls made while the seeders run get it at
// once, since the seeders themselves ask for it.
export function getDb(): Promise<Database> {
  if (held && (ready || seeding)) return Promise.resolve(held);
  if (opening) return opening;
  const attempt = openAndSetUp();
  // Callers that wait on this opening get the handle even when a late step (a seeder) failed;
  // only the caller that ran it sees that failure.
  const shared = attempt.then(
    (db) => db,
    (error) => {
      if (ready && held) return held;
      throw error;
    },
  );
  opening = shared;
  shared.then(
    () => (opening = null),
    () => (opening = null),
  );
  return attempt;
}

async function openAndSetUp(): Promise<Database> {
  // The seeders' code is fetched while the set-up's statements travel, rather than once it reaches them.
  const seeders = loadSeeders();
  if (!held) {
    const db = await Database.load(DB_URL);
    held = db;
    const pragmas = CONNECTION_PRAGMAS.map((pragma) => ({ query: `PRAGMA ${pragma}` }));
    const outcomes = await eachOnItsOwn(db, pragmas);
    CONNECTION_PRAGMAS.forEach((pragma, i) => {
      if ('err' in outcomes[i]) console.warn(`[db] PRAGMA ${pragma} failed:`, outcomes[i].err);
    });
  }
  try {
    await initSchema(held, seeders);
  } finally {
    if (schemaComplete) ready = true;
  }
  return held;
}

// The set-up's statements travel in a few calls to the host rather than one call each, since every
// call is a round trip between the page and the host and the first frame waits for the set-up. The
// host still runs and commits them one by one, in this order.

// Runs `statements` in one call, each in its own attempt; a call that fails as a whole fails each.
async function eachOnItsOwn(db: Database, statements: SqlStatement[]): Promise<({ ok: unknown } | { err: unknown })[]> {
  try {
    return await db.executeEach(statements, { stopAtFailure: false });
  } catch (error) {
    return statements.map(() => ({ err: error }));
  }
}

async function initSchema(
  db: Database,
  seeders: { help: Promise<HelpSeeder>; lab: Promise<LabSeeder> },
): Promise<void> {
  schemaComplete = false;
  await db.executeInTurn([
    ...CREATE_TABLES.map((query) => ({ query })),
    ...SEED_SETTINGS.map(([key, value]) => ({
      query: 'INSERT OR IGNORE INTO settings (key, value) VALUES ($1, $2)',
      values: [key, value],
    })),
  ]);
  // Files of any version may predate the outbox's user column, so it is looked for on every open, in
  // the same read as the version (the migration never touches the outbox).
  const [state] = await db.select<{ version: string | null; outboxUserColumn: number }>(
    `SELECT (SELECT value FROM settings WHERE key = $1) AS version,
      EXISTS (SELECT 1 FROM pragma_table_info('outbox') WHERE name = 'user_id') AS outboxUserColumn`,
    ['DB_VERSION'],
  );
  const stored = state?.version || '0';
  if (compareVersions(stored, DB_TARGET_VERSION) < 0) await migrate(db, stored);
  if (!state?.outboxUserColumn) await alterIgnoringExistingColumn(db, 'ALTER TABLE outbox ADD COLUMN user_id TEXT');
  schemaComplete = true;

  const indexes = await eachOnItsOwn(
    db,
    LATE_INDEXES.map((query) => ({ query })),
  );
  LATE_INDEXES.forEach((statement, i) => {
    if ('err' in indexes[i]) console.warn('[db] index creation failed:', statement, indexes[i].err);
  });
  await pruneOldRows(db);
  seeding = true;
  try {
    const seedHelp = await seeders.help;
    await seedHelp();
    const seedLab = await seeders.lab;
    await seedLab(db);
  } finally {
    seeding = false;
  }
}

async function migrate(db: Database, stored: string): Promise<void> {
  for (const key of SECRET_SETTING_KEYS) {
    await db.execute('DELETE FROM settings WHERE key = $1', [key]);
  }
  for (const step of MIGRATION_STEPS) {
    if (compareVersions(step.version, stored) <= 0) continue;
    for (const statement of step.statements) await alterIgnoringExistingColumn(db, statement);
    if (step.version === '1.5.0') await backfillUserId(db);
  }
  await db.execute('INSERT OR REPLACE INTO settings (key, value) VALUES ($1, $2)', [
    'CORVINA_ENDPOINT',
    DEFAULT_CORVINA_ENDPOINT,
  ]);
  await db.execute('INSERT OR REPLACE INTO settings (key, value) VALUES ($1, $2)', [
    'QUARN_AUTH_URL',
    DEFAULT_QUARN_AUTH_URL,
  ]);
  await db.execute('INSERT OR REPLACE INTO settings (key, value) VALUES ($1, $2)', ['DB_VERSION', DB_TARGET_VERSION]);
}

// A column that already exists (a file created by this build has some of them in its base
// columns) is the one failure a step may pass over; anything else must stop the set-up, or the
// file would be marked current without its columns.
async function alterIgnoringExistingColumn(db: Database, statement: string): Promise<void> {
  try {
    await db.execute(statement);
  } catch (error) {
    if (!String(error).includes('duplicate column name')) throw error;
  }
}

async function backfillUserId(db: Database): Promise<void> {
  const rows = await db.select<{ value: string }>('SELECT value FROM settings WHERE key = $1', ['USER_ID']);
  const userId = rows[0]?.value ?? '';
  if (!userId) return;
  for (const table of USER_TABLES) {
    await db.execute(`UPDATE ${table} SET user_id = $1 WHERE user_id IS NULL`, [userId]);
  }
}

async function pruneOldRows(db: Database): Promise<void> {
  try {
    await db.executeInTurn([
      { query: "DELETE FROM audit_log WHERE ts < datetime('now', '-2 years')" },
      { query: "DELETE FROM outbox WHERE attempts >= $1 AND next_retry_at < datetime('now', '-7 days')", values: [6] },
    ]);
  } catch (error) {
    console.warn('[db] retention pruning failed (non-critical):', error);
  }
}
