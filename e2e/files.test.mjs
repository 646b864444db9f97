import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { startApp } from './lib/app.mjs';

describe('file commands in the real program', () => {
  let app;
  const dir = mkdtempSync(join(tmpdir(), 'corvina-e2e-files-'));

  before(async () => {
    app = await startApp();
  });
  after(async () => {
    await app?.close();
    rmSync(dir, { recursive: true, force: true });
  });

  it('reads a text file the user named, exactly as stored', async () => {
    const path = join(dir, 'notes.md');
    writeFileSync(path, '\uFEFF# Notes\r\nblåbær\n');
    assert.equal(await app.invoke('read_text_file_for_chat', { path }), '\uFEFF# Notes\r\nblåbær\n');
    assert.deepEqual(await app.call('read_text_file_for_chat', { path: join(dir, 'missing.exe') }), {
      err: `Cannot resolve path ${join(dir, 'missing.exe')}: No such file or directory (os error 2)`,
    });
  });

  it('replaces an export in place, keeping its permissions, and refuses system folders', async () => {
    const path = join(dir, 'export.csv');
    writeFileSync(path, 'old,contents\n', { mode: 0o640 });
    assert.equal(await app.invoke('write_text_file', { path, contents: 'a,b\n1,2\n' }), null);
    assert.equal(readFileSync(path, 'utf8'), 'a,b\n1,2\n');
    assert.equal(statSync(path).mode & 0o777, 0o640);
    assert.equal(await app.invoke('write_binary_file', { path: join(dir, 'r.pdf'), contents: [37, 80, 68, 70] }), null);
    assert.equal(readFileSync(join(dir, 'r.pdf'), 'latin1'), '%PDF');
    assert.deepEqual(await app.call('write_text_file', { path: '/etc/corvina-e2e', contents: 'x' }), {
      err: 'Path is in the system-protected list: /etc/corvina-e2e',
    });
  });
});
