import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { BIN, startApp, until, windowsTitled, xprop } from './lib/app.mjs';

// Dispatches one bridge request on `doc` and reports whether any reply came within `ms`.
const PROBE_BRIDGE = `
  const [where, done] = arguments;
  const doc = where === 'frame' ? document.querySelector('iframe').contentDocument : document;
  let replied = false;
  doc.addEventListener('corvina:ipc-message', () => { replied = true; });
  doc.dispatchEvent(new CustomEvent('corvina:ipc', { detail: JSON.stringify({ kind: 'invoke', id: 1, cmd: 'take_launch_deeplink', args: {} }) }));
  setTimeout(() => done(replied), 500);
`;

describe('the program and its page', () => {
  let app;
  before(async () => {
    app = await startApp();
  });
  after(() => app?.close());

  it('serves the React shell from the embedded files at our own origin', async () => {
    // The entry page is index.html; the frame's router may already have moved on to its first route.
    assert.match(await app.url(), /^corvina:\/\/localhost\/[a-z.]*$/);
    assert.equal(await app.execute('return document.title'), 'Corvina');
  });

  it('opens main maximized, without a system frame, no smaller than 900 x 600', () => {
    const [id] = windowsTitled('Corvina');
    const props = xprop(id, '_NET_WM_STATE', '_MOTIF_WM_HINTS', 'WM_NORMAL_HINTS');
    assert.match(props, /_NET_WM_STATE\(ATOM\) = .*_NET_WM_STATE_MAXIMIZED_VERT/);
    assert.match(props, /_NET_WM_STATE_MAXIMIZED_HORZ/);
    // Motif hints: flags = decorations (0x2), decorations = none.
    assert.match(props, /_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = 0x2, 0x0/);
    assert.match(props, /minimum size: 900 by 600/);
  });

  it('answers host commands through the page bridge with the exact failure texts', async () => {
    assert.deepEqual(await app.call('take_launch_deeplink'), { ok: null });
    assert.deepEqual(await app.call('abort_chat_stream'), { ok: null });
    assert.deepEqual(await app.call('fs_move '), { err: 'Command fs_move  not found' });
    assert.deepEqual(await app.call('NO_SUCH'), { err: 'Command NO_SUCH not found' });
  });

  it('fails every call of a message the host refuses instead of leaving it unanswered', async () => {
    const replies = await app.executeAsync(`
      const done = arguments[0];
      // Deeper than the host's nesting limit, well within what the page's own parser takes.
      const deep = '['.repeat(600) + ']'.repeat(600);
      const seen = {};
      document.addEventListener('corvina:ipc-message', (e) => {
        for (const item of JSON.parse(e.detail)) if (item.id === 'deep' || item.id === 'plain') seen[item.id] = item;
        if (seen.deep && seen.plain) done(seen);
      });
      for (const text of [
        '{"kind":"invoke","id":"deep","cmd":"take_launch_deeplink","args":{"x":' + deep + '}}',
        '{"kind":"invoke","id":"plain","cmd":"take_launch_deeplink","args":{}}',
      ]) document.dispatchEvent(new CustomEvent('corvina:ipc', { detail: text }));
      setTimeout(() => done(seen), 5000);`);
    // Each event reaches the relay as a task of its own here, so the plain call went in a batch of its own.
    const err = 'Refused page message: JSON nested deeper than 512 levels';
    assert.deepEqual(replies, { deep: { id: 'deep', err }, plain: { id: 'plain', ok: null } });
    // The bridge goes on working.
    assert.deepEqual(await app.call('take_launch_deeplink'), { ok: null });
  });

  it('sends the policy with one hash per embedded script on HTML answers only', async () => {
    const { html, script, scripts } = await app.executeAsync(`
      const done = arguments[0];
      const src = document.querySelector('script[type=module]').getAttribute('src');
      Promise.all([fetch('/index.html'), fetch(src), fetch('/quickchat')]).then(([a, b, c]) => done({
        html: a.headers.get('content-security-policy'),
        script: b.headers.get('content-security-policy'),
        quickchat: c.headers.get('content-type'),
        scripts: document.querySelectorAll('script').length,
      }));`);
    assert.equal(script, null);
    const scriptSrc = html.split('; ').find((d) => d.startsWith('script-src ')).split(' ').slice(1);
    assert.equal(scriptSrc[0], "'self'");
    assert.ok(scriptSrc.length >= 2);
    for (const source of scriptSrc.slice(1)) assert.match(source, /^'sha256-[A-Za-z0-9+/]{43}='$/);
    assert.ok(html.includes("frame-ancestors 'none'"));
    assert.ok(scripts >= 1);
  });

  it('refuses an injected inline script', async () => {
    const ran = await app.executeAsync(`
      const done = arguments[0];
      const s = document.createElement('script');
      s.textContent = 'window.__inlineRan = true';
      document.body.append(s);
      setTimeout(() => done(window.__inlineRan === true), 100);`);
    assert.equal(ran, false);
  });

  it('gives the page web storage and the secure-context crypto', async () => {
    const result = await app.executeAsync(`
      const done = arguments[0];
      localStorage.setItem('k', 'v'); sessionStorage.setItem('s', 't');
      crypto.subtle.digest('SHA-256', new TextEncoder().encode('x')).then((d) => done({
        local: localStorage.getItem('k'), session: sessionStorage.getItem('s'),
        uuid: /^[0-9a-f-]{36}$/.test(crypto.randomUUID()), digest: d.byteLength, secure: isSecureContext,
      }));`);
    assert.deepEqual(result, { local: 'v', session: 't', uuid: true, digest: 32, secure: true });
  });

  it('keeps sub-frames away from the host', async () => {
    await app.executeAsync(`
      const done = arguments[0];
      const f = document.createElement('iframe');
      f.src = '/index.html';
      f.onload = () => done(true);
      document.body.append(f);`);
    assert.equal(await app.executeAsync(PROBE_BRIDGE, ['frame']), false);
    assert.equal(await app.executeAsync(PROBE_BRIDGE, ['top']), true);
  });

  it('survives malformed messages from the page and keeps answering', async () => {
    await app.execute(`
      for (const text of ['{"kind":5}', '[]', '"x"', '{"kind":"batch","items":5}',
          '{"kind":"invoke","id":1,"cmd":"take_launch_deeplink","args":{}}',
          '{"kind":[1],"items":[{"kind":5},{"kind":"invoke","cmd":5},{"kind":"emit","event":5},{"kind":"invoke","cmd":"take_launch_deeplink","args":7}]}'])
        document.dispatchEvent(new CustomEvent('corvina:ipc', { detail: text }));`);
    await app.execute(`document.dispatchEvent(new CustomEvent('corvina:ipc', { detail:
      '{"kind":"batch","items":[{"kind":5},{"kind":"invoke","id":"m","cmd":{"x":1}},{"kind":"emit","event":5},5]}' }));`);
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual(await app.call('take_launch_deeplink'), { ok: null });
  });

  it('never leaves our origin, and a page of another origin gets no answer', async () => {
    await app.execute("location.href = 'https://example.invalid/'");
    await new Promise((r) => setTimeout(r, 500));
    assert.match(await app.url(), /^corvina:\/\/localhost\//);
    await app.execute("location.href = 'about:blank'");
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await app.url(), 'about:blank');
    assert.equal(await app.executeAsync(PROBE_BRIDGE, ['top']), false);
  });
});

describe('the web UI foundation in the real program', () => {
  let app;
  before(async () => {
    app = await startApp();
  });
  after(() => app?.close());

  it('opens and sets up the local database through the host SQL service at start', async () => {
    const db = 'sqlite:kvx.db';
    const version = await until(async () => {
      const reply = await app.call('plugin:sql|select', {
        db,
        query: "SELECT value FROM settings WHERE key = $1",
        values: ['DB_VERSION'],
      });
      return reply.ok?.[0]?.value ?? null;
    }, 'the database set-up', 15_000);
    assert.equal(version, '1.11.0');
    const tables = await app.invoke('plugin:sql|select', {
      db,
      query: "SELECT name FROM sqlite_master WHERE type = 'table' AND name IN ('conversations', 'messages', 'outbox')",
      values: [],
    });
    assert.deepEqual(tables.map((t) => t.name).sort(), ['conversations', 'messages', 'outbox']);
  });
});

describe('the command map of the page against the host', () => {
  let app;
  before(async () => {
    app = await startApp();
  });
  after(() => app?.close());

  it('knows every host command of the list the build wrote', async () => {
    // host-commands.json comes from the registration start-up uses; command_map_test checks it against
    // the page-side map in both directions. Here the running program answers each name.
    const names = JSON.parse(readFileSync(join(dirname(BIN), 'host-commands.json'), 'utf8'));
    assert.equal(names.length, 36);
    // Called without arguments: a command the host has answers with its own outcome or an argument
    // failure, never with "not found". None of them changes anything in this isolated home.
    const unknown = [];
    for (const name of names) {
      const reply = await app.call(name, {});
      if (reply.err === `Command ${name} not found`) unknown.push(name);
    }
    assert.deepEqual(unknown, []);
  });
});
