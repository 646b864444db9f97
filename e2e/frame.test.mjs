import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { enterFrame, startApp, startWindowManager, until, windowsTitled, xprop } from './lib/app.mjs';
import { startStandIn } from './lib/standin.mjs';

// The application frame in the real program, against the stand-in of the maker's services, under a
// window manager so that minimised and maximised are real window states.
let standIn;
let windowManager;

before(async () => {
  standIn = await startStandIn();
  windowManager = await startWindowManager();
});
after(async () => {
  windowManager?.kill();
  await standIn?.close();
});

const pathOf = async (app) => new URL(await app.url()).pathname;
const click = (app, label) =>
  app.execute(
    `const b = document.querySelector('[aria-label="${label}"]'); if (!b) throw new Error('no ${label}'); b.click();`,
  );

describe('application frame', () => {
  it('starts a new user at /onboarding', async () => {
    const app = await startApp({ env: standIn.env });
    try {
      await until(async () => (await pathOf(app)) === '/onboarding', 'the sign-in route');
      assert.equal(await app.execute("return document.documentElement.classList.contains('dark')"), true);
    } finally {
      await app.close();
    }
  });

  it("starts with the shown language's half of the dictionary, fetches the other after the first frame, and switches without a key on screen", async () => {
    // The traced program notes each file the page asks for and its first frame, on the host's clock.
    const app = await startApp({ env: { ...standIn.env, CORVINA_TEST_REPORT_READY: 'trace' } });
    try {
      const noted = (pattern) => {
        const line = app
          .errorOutput()
          .split('\n')
          .find((l) => pattern.test(l));
        return line ? BigInt(line.split(' ').at(-1)) : null;
      };
      const nb = await until(() => noted(/^corvina-mark asked:\/assets\/nb-[^ ]+\.js /), 'the other half of the dictionary');
      const en = noted(/^corvina-mark asked:\/assets\/en-[^ ]+\.js /);
      const firstFrame = noted(/^corvina-ready /);
      assert.ok(en !== null && firstFrame !== null, app.errorOutput());
      assert.ok(en < firstFrame, 'English is fetched before the first frame');
      assert.ok(nb > firstFrame, 'Norwegian is fetched after the first frame');

      await enterFrame(app);
      // Every text the menu bar shows while the language changes: English, then Norwegian, never a key.
      await app.execute(`
        window.__menuTexts = [];
        const menu = () => document.querySelector('[role=menubar]');
        const note = () => window.__menuTexts.push(menu() ? menu().textContent : null);
        note();
        new MutationObserver(note).observe(document.body, { subtree: true, childList: true, characterData: true });
        document.querySelector('button[title="Norsk"]').click();`);
      await until(async () => (await app.execute('return window.__menuTexts.at(-1)')) === 'FilRedigerVisInnstillingerHjelp', 'the Norwegian menu bar');
      const shown = new Set(await app.execute('return window.__menuTexts'));
      assert.deepEqual([...shown].sort(), ['FileEditViewSettingsHelp', 'FilRedigerVisInnstillingerHjelp'].sort());
    } finally {
      await app.close();
    }
  });

  it('F1 opens and closes the page help of the current screen', async () => {
    const app = await startApp({ env: standIn.env });
    try {
      await enterFrame(app);
      const drawerOpen = () =>
        app.execute('return !!document.querySelector(\'[role=dialog][aria-label="Help for current page"]\')');
      await app.pressKey('\uE031');
      await until(drawerOpen, 'the page-help drawer');
      assert.match(
        await app.execute("return document.querySelector('[role=dialog] h2').textContent"),
        /^Chat — your main workspace$/,
      );
      await app.pressKey('\uE031');
      await until(async () => !(await drawerOpen()), 'the drawer to close');
    } finally {
      await app.close();
    }
  });

  it('downloads, verifies and stages an update the maker offers', async () => {
    await standIn.update({
      version: '1.54.0',
      releaseNotes: '# 1.54.0\n\n- Faster start-up',
    });
    const app = await startApp({ env: standIn.env });
    try {
      await enterFrame(app);
      const bannerText = () =>
        app.execute("const b = document.querySelector('[data-testid=update-banner]'); return b ? b.textContent : ''");
      await until(
        async () => (await bannerText()).includes('Update 1.54.0 ready — installs automatically on restart'),
        'the staged update',
        20_000,
      );
      const folder = join(app.home.env.XDG_RUNTIME_DIR, 'no.tamrik.corvina');
      const marker = JSON.parse(readFileSync(join(folder, 'corvina-kvx-pending-update.json'), 'utf8'));
      assert.equal(marker.version, '1.54.0');
      assert.ok(existsSync(marker.installer), marker.installer);
    } finally {
      await app.close();
      await standIn.update({
        version: '0.0.1',
        releaseNotes: 'Stand-in release.',
      });
    }
  });

  // The menu's editing commands reach the field the user was typing in, although the click on the menu
  // is a real pointer click that WebKitGTK would let move the focus to the menu's own button.
  it('runs Select All, Copy and Paste of the Edit menu on the composer', async () => {
    const app = await startApp({ env: standIn.env });
    try {
      await enterFrame(app);
      const composer = 'textarea';
      const fieldState = () =>
        app.execute(`const f = document.querySelector('textarea');
          return { value: f.value, start: f.selectionStart, end: f.selectionEnd, focused: document.activeElement === f };`);
      const edit = async (item) => {
        await app.clickOn('[role=menubar] > div:nth-child(2) > button');
        await until(() => app.execute("return !!document.querySelector('[role=menu]')"), 'the Edit menu');
        await app.execute(
          `const item = [...document.querySelectorAll('[role=menu] [role=menuitem]')].find((b) => b.firstChild.textContent === arguments[0]);
          item.setAttribute('data-e2e-item', '');`,
          [item],
        );
        await app.clickOn('[data-e2e-item]');
      };

      await until(() => app.execute("return !!document.querySelector('textarea')"), 'the composer', 20_000);
      await app.typeInto(composer, 'alpha beta');
      await edit('Select All');
      assert.deepEqual(await fieldState(), { value: 'alpha beta', start: 0, end: 10, focused: true });

      await edit('Copy');
      await app.typeInto(composer, '\uE003'.repeat(4));
      assert.equal((await fieldState()).value, '');
      await edit('Paste');
      await until(async () => (await fieldState()).value === 'alpha beta', 'the pasted text', 5_000);
      assert.deepEqual(await fieldState(), { value: 'alpha beta', start: 10, end: 10, focused: true });
    } finally {
      await app.close();
    }
  });

  // Every drop-down of the program, in the dark theme as the toolkit draws it: an opaque field in the
  // palette with text that can be read on it, the opened list's options too.
  it('draws every drop-down readably in the dark theme', async () => {
    const app = await startApp({ env: standIn.env });
    try {
      await enterFrame(app);
      assert.equal(await app.execute("return document.documentElement.classList.contains('dark')"), true);
      const screens = [
        ['/chat', 1],
        ['/settings?tab=appearance', 3],
        ['/reports/klima', 2],
        ['/reports/total', 2],
        ['/reports/compliance', 2],
        ['/lab', 2],
      ];
      for (const [path, count] of screens) {
        await app.execute(
          "history.pushState({}, '', arguments[0]); dispatchEvent(new PopStateEvent('popstate'));",
          [path],
        );
        await until(
          async () => (await app.execute("return document.querySelectorAll('select').length")) >= count,
          `the drop-downs of ${path}`,
          20_000,
        );
        const unreadable = await app.execute(`
          const rgb = (text) => (text.match(/[\\d.]+/g) || []).map(Number);
          const luminance = ([r, g, b]) => {
            const lin = (c) => ((c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
            return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
          };
          const contrast = (a, b) => {
            const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
            return (hi + 0.05) / (lo + 0.05);
          };
          const faults = [];
          for (const element of document.querySelectorAll('select, select option')) {
            const style = getComputedStyle(element);
            const background = rgb(style.backgroundColor);
            const opaque = background.length === 3 || background[3] === 1;
            if (!opaque || contrast(background, rgb(style.color)) < 4.5)
              faults.push(element.tagName + ' ' + (element.id || element.textContent.slice(0, 20)) + ': ' + style.color + ' on ' + style.backgroundColor);
          }
          return faults;`);
        assert.deepEqual(unreadable, [], path);
      }
    } finally {
      await app.close();
    }
  });

  // The status dot pulses for as long as the window is open. Every change of its opacity costs WebKit a
  // rendering update and the program a redraw, a few milliseconds each without compositing: changed at
  // every frame, an idle window kept an eighth of a core busy. It follows its curve at ten steps a second.
  it('pulses the status dot from full to half and back in a few steps a second', async () => {
    const app = await startApp({ env: standIn.env });
    try {
      await enterFrame(app);
      const seen = await app.executeAsync(`
        const done = arguments[arguments.length - 1];
        const dot = document.querySelector('[data-testid=footer-status] .animate-pulse');
        if (!dot) return done(null);
        const values = [];
        const started = performance.now();
        const sample = () => {
          values.push(Number(getComputedStyle(dot).opacity));
          if (performance.now() - started < 4000) requestAnimationFrame(sample);
          else done(values);
        };
        requestAnimationFrame(sample);`);
      assert.ok(seen, 'the status dot is shown');
      const changes = seen.filter((value, i) => i > 0 && value !== seen[i - 1]).length;
      assert.ok(Math.min(...seen) <= 0.52 && Math.max(...seen) >= 0.98, `from full to half: ${Math.min(...seen)}–${Math.max(...seen)}`);
      // Two cycles of 2 s at ten steps a second, and one step for a frame that lands on a boundary.
      assert.ok(changes <= 42, `${changes} changes of its opacity in 4 s over ${seen.length} frames`);
    } finally {
      await app.close();
    }
  });

  // A call the page got wrong is answered, as every other command answers one, and nothing ends.
  it('answers plugin:process|exit with a code that is no number, and keeps running', async () => {
    const app = await startApp({ env: standIn.env });
    try {
      await enterFrame(app);
      const reply = await app.call('plugin:process|exit', { code: '0' });
      assert.deepEqual(reply, {
        err: 'invalid args `code` for command `plugin:process|exit`: invalid type: string "0", expected i32',
      });
      assert.equal(await app.execute('return document.title.length >= 0'), true);
    } finally {
      await app.close();
    }
  });

  it('minimises, maximises and closes the window through its own buttons', async () => {
    const app = await startApp({ env: standIn.env });
    let closed = false;
    try {
      await enterFrame(app);
      const id = await until(() => windowsTitled('Corvina')[0], 'the main window');
      const state = () => xprop(id, '_NET_WM_STATE');
      await until(() => state().includes('_NET_WM_STATE_MAXIMIZED_VERT'), 'the maximised start');

      await click(app, 'Maximize window');
      await until(() => !state().includes('_NET_WM_STATE_MAXIMIZED_VERT'), 'the restored window');
      assert.equal(await app.invoke('plugin:window|is_maximized'), false);
      await click(app, 'Maximize window');
      await until(() => state().includes('_NET_WM_STATE_MAXIMIZED_VERT'), 'the maximised window');

      await click(app, 'Minimize window');
      await until(() => state().includes('_NET_WM_STATE_HIDDEN'), 'the minimised window');
      assert.equal(await app.invoke('plugin:window|is_minimized'), true);
      await app.invoke('plugin:window|unminimize');
      await until(() => !state().includes('_NET_WM_STATE_HIDDEN'), 'the window back');

      await click(app, 'Close window').catch(() => {});
      closed = true;
      await until(() => windowsTitled('Corvina').length === 0, 'the window to close');
    } finally {
      if (!closed) await app.close();
      else await app.close().catch(() => {});
    }
  });
});
