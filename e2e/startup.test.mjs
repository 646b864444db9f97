import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createHash, generateKeyPairSync, randomBytes, sign } from 'node:crypto';
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { BIN, endGroup, isolatedHome, programPids, spawnGroup, startApp, until, untilQuickChat, windowsTitled } from './lib/app.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Runs the program without the driver; resolves with its exit code and error output.
function runProgram(args, env, timeoutMs = 20_000) {
  return new Promise((resolve, reject) => {
    const child = spawnGroup(BIN, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (d) => (stderr += d));
    // Whatever the program started (WebKit's helper processes, an installer) gets a few seconds to
    // end on its own, and is ended otherwise, before the test goes on to remove its folders.
    const timer = setTimeout(() => {
      endGroup(child, { graceMs: 0 }).then(() => reject(new Error(`the program did not end: ${stderr}`)));
    }, timeoutMs);
    child.on('exit', (code) => {
      clearTimeout(timer);
      endGroup(child, { settleMs: 5_000 }).then(() => resolve({ code, stderr }));
    });
  });
}

// A throw-away minisign key, signing in minisign's prehashed ("ED") form.
function minisignKey() {
  const { publicKey, privateKey } = generateKeyPairSync('ed25519');
  const keyId = randomBytes(8);
  const raw = Buffer.from(publicKey.export({ format: 'jwk' }).x, 'base64url');
  const file = `untrusted comment: minisign public key TEST\n${Buffer.concat([Buffer.from('Ed'), keyId, raw]).toString('base64')}\n`;
  return {
    publicKeyBase64: Buffer.from(file).toString('base64'),
    sign(data) {
      const digest = createHash('blake2b512').update(data).digest();
      const signature = sign(null, digest, privateKey);
      const comment = 'timestamp:1700000000\tfile:installer';
      const global = sign(null, Buffer.concat([signature, Buffer.from(comment)]), privateKey);
      return `untrusted comment: signature\n${Buffer.concat([Buffer.from('ED'), keyId, signature]).toString('base64')}\n` +
        `trusted comment: ${comment}\n${global.toString('base64')}\n`;
    },
  };
}

// The running program of a test home: found by its executable and its HOME.
const pressAltL = () =>
  new Promise((resolve, reject) =>
    execFile('xdotool', ['key', '--clearmodifiers', 'alt+l'], (error) => (error ? reject(error) : resolve())));

describe('start-up order', () => {
  it('starts a due pending installer with its three arguments and ends with 0 before any service', async () => {
    const home = isolatedHome();
    try {
      const folder = join(home.env.XDG_RUNTIME_DIR, 'no.tamrik.corvina');
      mkdirSync(folder, { mode: 0o700 });
      const record = join(home.root, 'installer-args');
      const installer = join(folder, 'Corvina-KVX-Update-9.0.0.exe');
      const script = `#!/bin/sh\nprintf '%s\\n' "$@" > '${record}.tmp' && mv '${record}.tmp' '${record}'\n`;
      const key = minisignKey();
      writeFileSync(installer, script);
      chmodSync(installer, 0o700);
      writeFileSync(`${installer}.minisig`, key.sign(Buffer.from(script)));
      const marker = join(folder, 'corvina-kvx-pending-update.json');
      writeFileSync(marker, JSON.stringify({ installer, version: '9.0.0' }));

      const { code } = await runProgram(['tamrik-kvx://cb?code=1'], {
        ...home.env,
        CORVINA_TEST_UPDATE_PUBKEY: key.publicKeyBase64,
      });
      assert.equal(code, 0);
      await until(() => existsSync(record), 'the installer');
      assert.equal(readFileSync(record, 'utf8'), '/VERYSILENT\n/SUPPRESSMSGBOXES\n/NORESTART\n');
      assert.equal(existsSync(marker), false);
      // Nothing else started: not even the single-instance service.
      assert.equal(existsSync(join(folder, 'instance.lock')), false);
      assert.equal(existsSync(join(home.env.XDG_CONFIG_HOME, 'no.tamrik.corvina')), false);
    } finally {
      await home.remove();
    }
  });

  it('ends with 101 when the configuration cannot be built', async () => {
    const home = isolatedHome();
    try {
      const { code, stderr } = await runProgram([], { ...home.env, CORVINA_TEST_FAIL_CONFIG: '1' });
      assert.equal(code, 101);
      assert.match(stderr, /creating the application configuration failed/);
    } finally {
      await home.remove();
    }
  });
});

describe('the running program', () => {
  let app;
  let tray;
  before(async () => {
    const home = isolatedHome();
    tray = join(home.root, 'tray-tooltip');
    app = await startApp({ home, args: ['--x', 'tamrik-kvx://first', 'tamrik-kvx://second'], env: { CORVINA_TEST_TRAY_TOOLTIP_FILE: tray } });
  });
  after(() => app?.close());

  // Signed out, the page opens the sign-in screen, which takes the launch link as it mounts; the test
  // may ask first. Whoever asks first gets it, and nobody gets it twice.
  it('hands the launch link out once, to whoever asks first', async () => {
    const first = await app.invoke('take_launch_deeplink');
    if (first === null) {
      await until(async () => (await app.execute('return location.pathname')) === '/onboarding', 'the sign-in screen');
    } else {
      assert.equal(first, 'tamrik-kvx://first');
    }
    assert.equal(await app.invoke('take_launch_deeplink'), null);
  });

  it('holds the tray tooltip and changes it on request', async () => {
    assert.equal(readFileSync(tray, 'utf8'), 'Corvina\nSavings: $0.00');
    assert.equal(await app.invoke('update_tray_tooltip', { text: 'Corvina\nSavings: $12.34' }), null);
    assert.equal(readFileSync(tray, 'utf8'), 'Corvina\nSavings: $12.34');
    assert.equal(await app.invoke('update_tray_tooltip', { text: '' }), null);
    assert.equal(readFileSync(tray, 'utf8'), '');
    assert.deepEqual(await app.call('update_tray_tooltip', {}), {
      err: 'invalid args `text` for command `update_tray_tooltip`: command update_tray_tooltip missing required key text',
    });
  });

  it('toggles the quick-chat window with Alt+L: created, hidden, shown and focused', async () => {
    const visible = () => app.invoke('plugin:window|is_visible', { label: 'quickchat' });
    assert.ok(!(await app.invoke('plugin:window|get_all_windows')).includes('quickchat'));
    await pressAltL();
    await until(async () => (await app.invoke('plugin:window|get_all_windows')).includes('quickchat'), 'quickchat');
    await until(visible, 'quickchat shown');
    assert.equal(await app.invoke('plugin:window|title', { label: 'quickchat' }), 'QuickChat');
    assert.equal(await app.invoke('plugin:window|is_decorated', { label: 'quickchat' }), false);
    assert.equal(await app.invoke('plugin:window|is_maximizable', { label: 'quickchat' }), false);
    assert.equal(await app.invoke('plugin:window|is_minimizable', { label: 'quickchat' }), false);
    await pressAltL();
    await until(async () => !(await visible()), 'quickchat hidden');
    await pressAltL();
    await until(visible, 'quickchat shown again');
    await until(() => app.invoke('plugin:window|is_focused', { label: 'quickchat' }), 'quickchat focused');
    assert.deepEqual(await app.invoke('plugin:window|get_all_windows'), ['main', 'quickchat']);
  });

  it('ends a start whose Alt+L another program holds, at the setup step', async () => {
    const other = isolatedHome();
    try {
      const { code, stderr } = await runProgram([], { ...other.env, WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS: '1' });
      assert.equal(code, 101);
      assert.match(stderr, /the setup step failed: cannot register the global shortcut Alt\+L/);
    } finally {
      await other.remove();
    }
  });

  it('takes a second launch: it ends with 0 and the pages receive its link', async () => {
    await app.recordEvents();
    const { code } = await runProgram(['--flag', 'tamrik-kvx://cb?code=1', 'tamrik-kvx://later'], app.home.env);
    assert.equal(code, 0);
    const event = await app.waitForEvent('deeplink-received');
    assert.equal(event.payload, 'tamrik-kvx://cb?code=1');
    // Links of later launches never enter the slot.
    assert.equal(await app.invoke('take_launch_deeplink'), null);
    // A second launch without a link only raises main.
    assert.equal((await runProgram([], app.home.env)).code, 0);
    await sleep(300);
    assert.equal((await app.events()).filter((e) => e.event === 'deeplink-received').length, 1);
  });

  it('checks every built-in command against the window permission table', async () => {
    assert.equal(await app.invoke('plugin:app|version'), '1.53.127');
    assert.equal(await app.invoke('plugin:app|name'), 'Corvina');
    assert.equal(await app.invoke('plugin:app|identifier'), 'no.tamrik.corvina');
    for (const key of ['plugin:window|maximize', 'plugin:updater|check', 'plugin:process|restart',
      'plugin:global-shortcut|register', 'plugin:webview|create_webview']) {
      assert.deepEqual(await app.call(key, {}), { err: `${key} not allowed on window "main"` });
    }
    assert.deepEqual(await app.call('plugin:menu|set_as_help_menu_for_nsapp', {}),
      { err: 'plugin:menu|set_as_help_menu_for_nsapp is not supported on Linux' });
  });

  it('runs SQL with bound names inside the configuration folder only', async () => {
    const db = 'sqlite:kvx.db';
    assert.equal(await app.invoke('plugin:sql|load', { db }), db);
    assert.ok(existsSync(join(app.home.env.XDG_CONFIG_HOME, 'no.tamrik.corvina', 'kvx.db')));
    assert.deepEqual(await app.invoke('plugin:sql|select', { db, query: 'select $2 as b, $1 as a', values: ['A', 'B'] }),
      [{ b: 'B', a: 'A' }]);
    assert.deepEqual(await app.invoke('plugin:sql|select', { db, query: 'PRAGMA foreign_keys', values: [] }),
      [{ foreign_keys: 1 }]);
    assert.ok('err' in (await app.call('plugin:sql|execute', { db, query: "ATTACH DATABASE 'x.db' AS x", values: [] })));
    assert.ok('err' in (await app.call('plugin:sql|load', { db: 'sqlite:../x.db' })));
    assert.ok('err' in (await app.call('plugin:sql|load', { db: '../x.db' })));
    // A database of the test's own: the page sets up kvx.db at start, and its last row id with it.
    const own = 'sqlite:e2e-sql.db';
    assert.equal(await app.invoke('plugin:sql|load', { db: own }), own);
    assert.deepEqual(await app.invoke('plugin:sql|execute', { db: own, query: 'CREATE TABLE t (v)', values: [] }), [0, 0]);
    assert.deepEqual(await app.invoke('plugin:sql|execute', { db: own, query: 'INSERT INTO t VALUES ($1)', values: [1] }), [1, 1]);
  });

  it('answers malformed built-in calls with a failure and keeps running', async () => {
    const cases = [
      ['plugin:window|set_size', { width: 1e300, height: -5 }],
      ['plugin:window|set_position', { x: 'a', y: null }],
      ['plugin:window|is_visible', { label: 'nope' }],
      ['plugin:window|create', { options: { label: 5 } }],
      ['plugin:window|create', { options: { label: 'main' } }],
      ['plugin:webview|create_webview_window', { options: { label: 'x', url: 'https://evil.example/' } }],
      ['plugin:webview|create_webview_window', { options: { label: 'y', url: '//evil.example/' } }],
      ['plugin:sql|execute', { db: 5 }],
      ['plugin:sql|select', { db: 'sqlite:kvx.db', query: 'select 1', values: 'x' }],
      ['plugin:sql|load', {}],
      ['plugin:event|emit_to', {}],
      ['plugin:shell|open', { path: 'file:///etc/passwd' }],
      ['plugin:shell|open', { path: '--help' }],
    ];
    for (const [cmd, args] of cases) assert.ok('err' in (await app.call(cmd, args)), cmd + ' ' + JSON.stringify(args));
    assert.equal(await app.invoke('plugin:webview|create_webview_window', { options: { label: 'extra', url: '/' } }), null);
    assert.ok((await app.invoke('plugin:window|get_all_windows')).includes('extra'));
    assert.equal(await app.invoke('plugin:window|close', { label: 'extra' }), null);
    await until(async () => !(await app.invoke('plugin:window|get_all_windows')).includes('extra'), 'extra closed');
    assert.equal(await app.invoke('plugin:app|version'), '1.53.127');
  });

  it('answers a question dialog with the button pressed', async () => {
    const xdotool = (...args) => new Promise((resolve) => execFile('xdotool', args, (error, stdout) => resolve(error ? '' : stdout.trim())));
    const cases = [
      ['plugin:dialog|confirm', { message: 'Delete it?', kind: 'warning' }, 'Return', true],
      ['plugin:dialog|confirm', { message: 'Delete it?', kind: 'warning' }, 'Escape', false],
      // Flags that are no booleans count as not given.
      ['plugin:dialog|open', { multiple: 'yes', directory: 1 }, 'Escape', null],
    ];
    for (const [i, [cmd, options, key, expected]] of cases.entries()) {
      const title = `E2E question ${i} ${key}`;
      const answer = app.call(cmd, { ...options, title });
      const id = await until(async () => (await xdotool('search', '--name', title)).split('\n')[0], 'the dialog');
      await xdotool('windowfocus', '--sync', id);
      await xdotool('key', key);
      assert.deepEqual(await answer, { ok: expected }, key);
    }
  });

  it('ends the process when main asks', async () => {
    const pids = programPids(app.home);
    assert.equal(pids.length, 1);
    app.call('plugin:process|exit', { code: 0 }).catch(() => {});
    await until(() => programPids(app.home).length === 0, 'the program to end');
  });
});

describe('the quick-chat window after main has closed', () => {
  it('keeps the program running while hidden', async () => {
    const app = await startApp();
    try {
      await pressAltL();
      await untilQuickChat(app, true);
      await pressAltL();
      await untilQuickChat(app, false);
      const [pid] = programPids(app.home);
      assert.equal(windowsTitled('Corvina', pid).length, 1);
      app.call('plugin:window|close', {}).catch(() => {});
      await until(() => windowsTitled('Corvina', pid).length === 0, 'main closed');
      await sleep(500);
      assert.deepEqual(programPids(app.home), [pid]);
      process.kill(Number(pid), 'SIGTERM');
      await until(() => programPids(app.home).length === 0, 'the program to end');
    } finally {
      await app.close();
    }
  });
});
