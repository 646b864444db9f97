import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { openQuickChatWindow, startApp, until } from './lib/app.mjs';

// The credential vault in two windows of one program. Long values are kept in local storage under a
// key that lives in the credential store; two windows that each created that key on a fresh profile
// would leave one window's values sealed under a key nobody has any more.
const KEY_NAME = 'CREDENTIAL_ENC_KEY';
const LOCK_PROBE = 'e2e-lock-probe';
// The lock under which a window checks for the key and creates it.
const KEY_LOCK = 'kvx-credential-enc-key';
// Takes the lock named by the first argument and holds it until window.__e2eReleaseHeld() is called.
const HOLD = `
  const [name, done] = arguments;
  navigator.locks.request(name, () => {
    done('held');
    return new Promise((release) => (window.__e2eReleaseHeld = release));
  });`;
const longValue = (fill) => `${fill}:` + fill.repeat(3000);
const credentials = { E2E_LONG_MAIN: longValue('m'), E2E_LONG_QUICK: longValue('q') };

describe('the credential vault in two windows', () => {
  let app;
  let main;
  let quick;
  // Runs `script` in the window of `handle`.
  const inWindow = async (handle, run) => {
    await app.switchToWindow(handle);
    return run();
  };

  before(async () => {
    app = await startApp();
    main = await app.windowHandle();
    quick = await openQuickChatWindow(app, main);
    for (const handle of [main, quick]) {
      await inWindow(handle, () =>
        until(
          () => app.execute('return typeof globalThis.__corvinaVault?.storeCredential === "function"').catch(() => false),
          'the vault in the page',
          30_000,
        ),
      );
    }
  });
  after(() => app?.close());

  it('shares one lock manager and one local storage between the windows', async () => {
    const held = await inWindow(main, async () => {
      await app.execute("localStorage.setItem('e2e-shared', 'from main')");
      return app.executeAsync(HOLD, [LOCK_PROBE]);
    });
    assert.equal(held, 'held');
    const seen = await inWindow(quick, () =>
      app.executeAsync(`
        const done = arguments[0];
        navigator.locks.request(${JSON.stringify(LOCK_PROBE)}, { ifAvailable: true }, async (lock) => {
          const state = await navigator.locks.query();
          done({ granted: lock !== null, heldElsewhere: state.held.some((l) => l.name === ${JSON.stringify(LOCK_PROBE)}),
            storage: localStorage.getItem('e2e-shared') });
        });`),
    );
    assert.deepEqual(seen, { granted: false, heldElsewhere: true, storage: 'from main' });
    await inWindow(main, () => app.execute('window.__e2eReleaseHeld()'));
    const afterRelease = await inWindow(quick, () =>
      until(
        () =>
          app.executeAsync(`
            const done = arguments[0];
            navigator.locks.request(${JSON.stringify(LOCK_PROBE)}, { ifAvailable: true }, (lock) => done(lock !== null));`),
        'the lock once released',
        30_000,
      ),
    );
    assert.equal(afterRelease, true);
  });

  it('keeps both long credentials readable when both windows store one at once on a fresh profile', async () => {
    await inWindow(main, async () => {
      await app.invoke('delete_credential', { key: KEY_NAME });
      for (const name of Object.keys(credentials)) await app.invoke('delete_credential', { key: name });
      // Holding the key's lock here lines both windows' first writes up behind it.
      assert.equal(await app.executeAsync(HOLD, [KEY_LOCK]), 'held');
    });
    const store = (name) =>
      app.execute(
        `const [name, value] = arguments;
        window.__e2eStored = globalThis.__corvinaVault.storeCredential(name, value).then(() => 'stored', (err) => String(err));`,
        [name, credentials[name]],
      );
    await inWindow(quick, () => store('E2E_LONG_QUICK'));
    await inWindow(main, () => store('E2E_LONG_MAIN'));
    // Both windows found no key and wait for the one lock to create it.
    await until(
      async () =>
        (await app.executeAsync(
          `const [name, done] = arguments;
          navigator.locks.query().then((s) => done(s.pending.filter((l) => l.name === name).length));`,
          [KEY_LOCK],
        )) === 2,
      'both windows waiting for the key lock',
      30_000,
    );
    assert.equal(await app.invoke('get_credential', { key: KEY_NAME }), null);
    await app.execute('window.__e2eReleaseHeld()');
    for (const handle of [main, quick]) {
      const stored = await inWindow(handle, () =>
        app.executeAsync('const done = arguments[0]; window.__e2eStored.then(done);'),
      );
      assert.equal(stored, 'stored');
    }

    const key = await app.invoke('get_credential', { key: KEY_NAME });
    assert.match(key, /^[0-9a-f]{64}$/);
    for (const handle of [main, quick]) {
      const read = await inWindow(handle, () =>
        app.executeAsync(
          `const [names, done] = arguments;
          Promise.all(names.map((n) => globalThis.__corvinaVault.getCredential(n))).then(
            (values) => done(Object.fromEntries(names.map((n, i) => [n, values[i]]))), (err) => done(String(err)));`,
          [Object.keys(credentials)],
        ),
      );
      assert.deepEqual(read, credentials, `read back in the ${handle === main ? 'main' : 'quick-chat'} window`);
    }
    // Both values sit in local storage sealed, never in clear.
    const copies = await app.execute(
      "return [localStorage.getItem('kvx_enc_E2E_LONG_MAIN'), localStorage.getItem('kvx_enc_E2E_LONG_QUICK')]",
    );
    for (const copy of copies) {
      assert.ok(copy && !copy.includes('mmmm') && !copy.includes('qqqq'));
    }
  });
});
