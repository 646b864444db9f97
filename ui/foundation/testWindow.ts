// Test support: a fresh window (module state reset) on the fake host, whose SQL service works on a
// real SQLite file in a temporary folder and whose credential store is a map.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { vi } from 'vitest';
import type { FakeCredentialStore, FakeHost } from '../host/fakeHost';
import type { FakeSql } from '../host/fakeSql';

export interface TestWindow {
  host: FakeHost;
  sql: FakeSql;
  credentials: FakeCredentialStore;
  dir: string;
  // Closes the connections and removes the folder.
  dispose(): void;
}

// Modules imported after this call (with `await import(...)`) are the new window's own instances.
export async function openTestWindow(dir = mkdtempSync(join(tmpdir(), 'kvx-test-'))): Promise<TestWindow> {
  vi.resetModules();
  const { installFakeHost } = await import('../host/fakeHost');
  const { installFakeSql } = await import('../host/fakeSql');
  const host = installFakeHost();
  const sql = installFakeSql(host, dir);
  const credentials = host.useCredentialStore();
  localStorage.clear();
  // Both halves of the dictionary, as a window holds them once it has started.
  const { loadDictionary } = await import('./i18n');
  await Promise.all([loadDictionary('en'), loadDictionary('nb')]);
  return {
    host,
    sql,
    credentials,
    dir,
    dispose() {
      sql.closeAll();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// Signs a user in as far as the database is concerned.
export function setUserId(sql: FakeSql, userId: string): void {
  sql.connection().prepare("INSERT OR REPLACE INTO settings (key, value) VALUES ('USER_ID', ?)").run(userId);
}
