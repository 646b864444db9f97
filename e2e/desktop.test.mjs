import assert from 'node:assert/strict';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { isolatedHome, startApp } from './lib/app.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

describe('desktop commands in the real program', () => {
  let app;
  // A stand-in for xdg-open, first on the program's PATH, that records its arguments.
  const launcherDir = mkdtempSync(join(tmpdir(), 'corvina-e2e-launcher-'));
  const record = join(launcherDir, 'arguments');
  const key = `corvina-e2e-${process.pid}`;

  before(async () => {
    writeFileSync(join(launcherDir, 'xdg-open'), `#!/bin/sh\nprintf '%s\\0' "$@" > '${record}.part' && mv '${record}.part' '${record}'\n`);
    chmodSync(join(launcherDir, 'xdg-open'), 0o755);
    const home = isolatedHome();
    const chrome = join(home.env.XDG_CONFIG_HOME, 'google-chrome', 'Default');
    mkdirSync(chrome, { recursive: true });
    writeFileSync(join(chrome, 'Bookmarks'), JSON.stringify({
      roots: {
        bookmark_bar: { type: 'folder', name: 'Bookmarks bar', children: [
          { type: 'url', name: 'Example', url: 'https://example.com/' },
          { type: 'url', name: 'Script', url: 'javascript:void(0)' },
        ] },
      },
    }));
    app = await startApp({ home, env: { PATH: `${launcherDir}:${process.env.PATH}` } });
  });
  after(async () => {
    try {
      await app?.call('delete_credential', { key });
    } finally {
      await app?.close();
      rmSync(launcherDir, { recursive: true, force: true });
    }
  });

  it('keeps a credential in the session keyring', async () => {
    assert.equal(await app.invoke('get_credential', { key }), null);
    assert.equal(await app.invoke('store_credential', { key, value: 'first \u{1F511}' }), null);
    assert.equal(await app.invoke('get_credential', { key }), 'first \u{1F511}');
    assert.equal(await app.invoke('store_credential', { key, value: 'second' }), null);
    assert.equal(await app.invoke('get_credential', { key }), 'second');
    assert.deepEqual(await app.call('store_credential', { key, value: 'x'.repeat(1281) }), {
      err: "Failed to store credential: Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars",
    });
    assert.equal(await app.invoke('get_credential', { key }), 'second');
    assert.equal(await app.invoke('delete_credential', { key }), null);
    assert.equal(await app.invoke('get_credential', { key }), null);
  });

  it('reads the bookmarks of the user configuration folder', async () => {
    assert.deepEqual(await app.invoke('read_browser_bookmarks'), [
      { title: 'Example', url: 'https://example.com/', folder: 'Bookmarks bar / Bookmarks bar', browser: 'Chrome' },
    ]);
  });

  it('has no install locale without the file beside the program', async () => {
    assert.equal(await app.invoke('get_install_locale'), null);
  });

  it('hands an accepted address to xdg-open unchanged and refuses others', async () => {
    assert.deepEqual(await app.call('open_external_url', { url: 'mailto:a@example.com' }), {
      err: "Only http(s) URLs are allowed, got 'mailto'",
    });
    assert.deepEqual(await app.call('open_external_url', { url: "https://example.com/?q='" }), {
      err: "Refusing to open URL containing unsafe character '''",
    });
    assert.equal(existsSync(record), false);
    const url = 'HTTPS://Example.com/a b?c=%41&d=\u00f8';
    assert.equal(await app.invoke('open_external_url', { url }), null);
    for (let i = 0; i < 200 && !existsSync(record); i++) await sleep(50);
    assert.equal(readFileSync(record, 'utf8'), `${url}\0`);
  });

  it('takes a PNG of the whole virtual screen', async () => {
    const png = Buffer.from(await app.invoke('take_screenshot'), 'base64');
    assert.deepEqual([...png.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
    // scripts/test-session's screen is 1920 by 1080.
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [1920, 1080]);
  });
});
