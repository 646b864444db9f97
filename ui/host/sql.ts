// The page side of the host's SQL service: one handle per connection string.
import { invoke } from './bridge';
import type { CompactRows, SqlOutcome, SqlStatement, SqlValue } from './commands';

export type { SqlOutcome, SqlStatement, SqlValue };
export type SqlRow = Record<string, SqlValue>;

// The pragmas every connection to the database needs, in the order the page sets them. The host sets
// them too when it opens a connection; the page sets them again since it cannot know which connection
// a later statement runs on, and the fake host opens its connections with the same values.
export const CONNECTION_PRAGMAS = ['foreign_keys = ON', 'journal_mode = WAL', 'busy_timeout = 10000'] as const;

export interface ExecuteResult {
  rowsAffected: number;
  lastInsertId: number;
}

// Records from the compact form. Every column becomes an own, enumerable property, whatever its
// name: a column called "__proto__" must not turn into the record's prototype.
export function rowsAsRecords({ columns, rows }: CompactRows): SqlRow[] {
  const plain = !columns.includes('__proto__');
  const records: SqlRow[] = new Array(rows.length);
  for (let r = 0; r < rows.length; r++) {
    const values = rows[r];
    const record: SqlRow = {};
    if (plain) {
      for (let c = 0; c < columns.length; c++) record[columns[c]] = values[c];
    } else {
      for (let c = 0; c < columns.length; c++) {
        Object.defineProperty(record, columns[c], {
          value: values[c],
          writable: true,
          enumerable: true,
          configurable: true,
        });
      }
    }
    records[r] = record;
  }
  return records;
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
    const [rowsAffected, lastInsertId] = (await invoke('plugin:sql|execute', { db: this.path, query, values })) as [
      number,
      number,
    ];
    return { rowsAffected, lastInsertId };
  }

  // Several statements in one call to the host, each run and committed as `execute` would; one outcome
  // per statement run. With `stopAtFailure` the host runs nothing after the first failure.
  async executeEach(statements: SqlStatement[], { stopAtFailure }: { stopAtFailure: boolean }): Promise<SqlOutcome[]> {
    return (await invoke('plugin:sql|execute', { db: this.path, statements, stopAtFailure })) as SqlOutcome[];
  }

  // Several statements in one call, run in turn; nothing runs after the first failure, which rejects
  // as that statement's own `execute` would.
  async executeInTurn(statements: SqlStatement[]): Promise<void> {
    for (const outcome of await this.executeEach(statements, { stopAtFailure: true })) {
      if ('err' in outcome) throw outcome.err;
    }
  }

  // Rows as records keyed by column name. They travel compactly (the names once, then the values of
  // each row) and are rebuilt here.
  async select<Row = SqlRow>(query: string, values: SqlValue[] = []): Promise<Row[]> {
    const answer = await invoke('plugin:sql|select', { db: this.path, query, values, compact: true });
    return (Array.isArray(answer) ? answer : rowsAsRecords(answer)) as Row[];
  }

  async close(): Promise<boolean> {
    return invoke('plugin:sql|close', { db: this.path });
  }
}
