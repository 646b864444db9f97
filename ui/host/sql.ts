// The page side of the host's SQL service: one handle per connection string.
import { invoke } from './index';
import type { SqlValue } from './commands';

export type { SqlValue };
export type SqlRow = Record<string, SqlValue>;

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
