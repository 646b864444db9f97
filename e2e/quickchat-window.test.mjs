// The quick-chat window under a window manager, as a user meets it: the shortcut brings it up with the
// keyboard in its question field, whether the press creates the window or shows it again, and its
// header moves the frameless window. Keys and the pointer come from xdotool (XTEST), as a user's would;
// the quick-chat window is never driven through automation, which would give it the focus itself.
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { after, before, describe, it } from 'node:test';
import {
  openAfterWelcome,
  startApp,
  startWindowManager,
  until,
  untilQuickChat,
  webProcesses,
  windowsTitled,
} from './lib/app.mjs';
import { startStandIn } from './lib/standin.mjs';

const LONG = 60_000;
const xdotool = (...args) =>
  new Promise((resolve) => execFile('xdotool', args, (error, stdout) => resolve(error ? '' : stdout.trim())));
const select = (app, query, values = []) => app.invoke('plugin:sql|select', { db: 'sqlite:kvx.db', query, values });
const geometry = async (id) => {
  const text = await xdotool('getwindowgeometry', id);
  const [x, y] = /Position: (-?\d+),(-?\d+)/.exec(text).slice(1).map(Number);
  const [width, height] = /Geometry: (\d+)x(\d+)/.exec(text).slice(1).map(Number);
  return { x, y, width, height };
};
const COMPOSER = `return document.querySelector('[data-testid=input-bar] textarea')?.value ?? null`;

describe('the quick-chat window under a window manager', () => {
  let standIn;
  let windowManager;
  let app;
  let mainId;

  before(async () => {
    standIn = await startStandIn();
    await standIn.account({ preferredCulture: 'en-US', balance: 100 });
    windowManager = await startWindowManager();
    app = await startApp({ env: standIn.env });
    await standIn.signInApp(app);
    await openAfterWelcome(app, '/chat');
    await until(
      () => app.execute(`return !!document.querySelector('[data-testid=input-bar] textarea:not([disabled])')`),
      'the chat screen',
      LONG,
    );
    mainId = await until(() => windowsTitled('Corvina')[0], 'the main window');
  });
  after(async () => {
    // The keyring outlives the program inside a test session: a later file must not start signed in.
    if (app) await standIn.signOutApp(app).catch(() => {});
    await app?.close();
    windowManager?.kill();
    await standIn?.close();
  });

  // The main window has the keyboard, its composer focused and empty, as when the user works there.
  async function workInMain() {
    await xdotool('windowactivate', '--sync', mainId);
    await until(async () => (await xdotool('getactivewindow')) === mainId, 'the main window active');
    await app.execute(`document.querySelector('[data-testid=input-bar] textarea').focus()`);
    assert.equal(await app.execute(COMPOSER), '');
  }

  // Presses the shortcut, waits for the window and its page, and types a question with Enter as the
  // user would: into whatever has the keyboard. Answers the stored conversation of that question.
  async function askWithShortcut(question, firstShowing) {
    const mark = standIn.state.seq;
    const before = webProcesses(app);
    assert.ok(before.length > 0, 'the main window has a web process');
    await xdotool('key', '--clearmodifiers', 'alt+l');
    // A press that brings no window leaves what the program said beside the failure.
    await untilQuickChat(app, true, LONG).catch((error) => {
      throw new Error(`${error.message}\n${app.errorOutput()}`, { cause: error });
    });
    // The window's page runs in the main window's web process: the press starts no process of its own,
    // which would take most of a second before its page began.
    assert.deepEqual(webProcesses(app), before, 'the quick chat starts no web process of its own');
    const id = await until(() => windowsTitled('QuickChat')[0], 'the quick-chat window');
    // The field is there once the page has mounted: its first act is to fetch the proxy key.
    if (firstShowing)
      await until(
        () => standIn.state.log.some((e) => e.seq > mark && e.path === '/api/account/corvina-key'),
        'the quick-chat page',
        LONG,
      );
    await until(async () => (await xdotool('getactivewindow')) === id, 'the quick-chat window active', 10_000).catch(
      () => {},
    );
    // The field keeps the last question; a user selects it to type over it.
    await xdotool('key', '--clearmodifiers', 'ctrl+a');
    await xdotool('type', '--delay', '15', question);
    await xdotool('key', 'Return');
    const conversation = await until(
      async () => (await select(app, 'SELECT id FROM conversations WHERE title = $1', [`⚡ ${question}`]))[0],
      'the quick-chat conversation',
      20_000,
    ).catch(() => null);
    return { id, conversation };
  }

  it('takes the keyboard at the first press (window created) and at a later one (shown again)', async () => {
    for (const [question, firstShowing] of [
      ['Which day do deploys go out?', true],
      ['Who is on call this week?', false],
    ]) {
      await workInMain();
      const { conversation } = await askWithShortcut(question, firstShowing);
      assert.equal(await app.execute(COMPOSER), '', `the main composer is unchanged (${question})`);
      assert.ok(conversation, `the question was asked in the quick chat (${question})`);
      const rows = await until(async () => {
        const found = await select(app, 'SELECT role, content FROM messages WHERE conv_id = $1 ORDER BY ts', [
          conversation.id,
        ]);
        return found.length === 2 ? found : null;
      }, 'the stored answer', LONG);
      assert.deepEqual(rows.map((r) => r.role), ['user', 'assistant']);
      assert.equal(rows[0].content, question);
      assert.doesNotMatch(rows[1].content, /^Error: /);

      // Escape hides it again, for the next showing.
      await xdotool('key', 'Escape');
      await untilQuickChat(app, false, LONG);
    }
  });

  it('moves with a drag of its header', async () => {
    const shown = (await app.invoke('plugin:window|get_all_windows')).includes('quickchat')
      ? await app.invoke('plugin:window|is_visible', { label: 'quickchat' })
      : false;
    if (!shown) await xdotool('key', '--clearmodifiers', 'alt+l');
    await untilQuickChat(app, true, LONG);
    const id = await until(() => windowsTitled('QuickChat')[0], 'the quick-chat window');
    const start = await geometry(id);
    // A press on the header's title area, a move in steps and a release, as a hand on the mouse would.
    await xdotool('mousemove', '--sync', String(start.x + 120), String(start.y + 14));
    await xdotool('mousedown', '1');
    for (let step = 1; step <= 8; step += 1) {
      await xdotool('mousemove', '--sync', String(start.x + 120 + step * 15), String(start.y + 14 + step * 10));
      await new Promise((r) => setTimeout(r, 40));
    }
    await xdotool('mouseup', '1');
    const moved = await until(
      async () => {
        const now = await geometry(id);
        return now.x !== start.x || now.y !== start.y ? now : null;
      },
      'the window to move',
      10_000,
    ).catch(() => null);
    assert.ok(moved, 'the window moved');
    assert.ok(Math.abs(moved.x - start.x - 120) <= 20 && Math.abs(moved.y - start.y - 80) <= 20, JSON.stringify({ start, moved }));
  });
});
