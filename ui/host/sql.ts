// The page side of the host's SQL service: one handle per connection string.
import { invoke } from './bridge';
import type { SqlValue } from './commands';

export type { SqlValue };
export type SqlRow = Record<string, SqlValue>;

// The pragmas every connection to the database needs, in the order the page sets them. The host sets
// them too when it opens a connection; the page sets them again since it cannot know which connection
// a later statement runs on, and the fake host opens its connections with the same values.
export const CONNECTION_PRAGMAS = ['foreign_keys = ON', 'journal_mode = WAL', 'busy_timeout = 10000'] as const;

export interface ExecuteResult {
  rowsAffected: number;
  lastInsertId: number;
}

export class Database {
  private constructor(readonly path: string) {}

  // Opens (or reuses) the host's connection for `path`, e.g. "sqlite:kvx.db".
  static async load(path: string): Promise<Database> {
    const db = await invoke('plugin:sql|load', { db: path });
    return new Database(db);
  }

  // One statement; `$1`, `$2`, ... are taken from `values[0]`, `values[1]`, ...
  async execute(query: string, values: SqlValue[] = []): Promise<ExecuteResult> {
    const [rowsAffected, lastInsertId] = await invoke('plugin:sql|execute', { db: this.path, query, values });
    return { rowsAffected, lastInsertId };
  }

  async select<Row = SqlRow>(query: string, values: SqlValue[] = []): Promise<Row[]> {
    return (await invoke('plugin:sql|select', { db: this.path, query, values })) as Row[];
  }

  async close(): Promise<boolean> {
    return invoke('plugin:sql|close', { db: this.path });
  }
}
