// Starts the real program under WebKitWebDriver and drives its page, for end-to-end tests.
// Run inside scripts/test-session (virtual display, session bus, keyring); CORVINA_BIN names the program.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, readFileSync, readdirSync, readlinkSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const BIN = process.env.CORVINA_BIN ?? new URL('../../build/test/host/corvina', import.meta.url).pathname;

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The sign-in's loopback port is fixed (the identity service knows the redirect address), so two
// suites on one machine must not sign in through it at once: the one holding it would also receive
// the other's callback. Tests that do hold this machine-wide lock meanwhile: a listening port beside
// it, which the system frees when the holder ends, however it ends. Answers the release.
const SIGN_IN_LOCK_PORT = 19846;
export async function holdSignInPort(timeoutMs = 300_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const server = createServer();
    const held = await new Promise((resolve) => {
      server.once('error', () => resolve(false));
      server.listen(SIGN_IN_LOCK_PORT, '127.0.0.1', () => resolve(true));
    });
    if (held) {
      server.unref();
      return () => new Promise((resolve) => server.close(() => resolve()));
    }
    if (Date.now() > deadline) throw new Error('timed out waiting for the sign-in port');
    await sleep(200);
  }
}

function run(command, args) {
  try {
    return execFileSync(command, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
  } catch {
    return '';
  }
}

// The X properties of a window, as xprop prints them.
export const xprop = (id, ...names) => run('xprop', ['-id', id, ...names]);

// The X windows whose title is exactly `title` (of process `pid` when given). xdotool alone matches
// without regard to case, and GTK's hidden leader window is named after the program.
export function windowsTitled(title, pid) {
  const args = ['search', ...(pid ? ['--pid', String(pid)] : []), '--name', `^${title}$`];
  return run('xdotool', args).trim().split('\n').filter((id) => id && xprop(id, 'WM_NAME').includes(`"${title}"`));
}

// Starts a window manager on the test display, for tests that need real window states or a dialog
// that gets the keyboard as it opens; answers the running manager, to be killed after.
export async function startWindowManager() {
  const manager = spawn('openbox', ['--sm-disable'], { stdio: 'ignore' });
  await sleep(500);
  return manager;
}

// Polls `predicate` every 50 ms until it answers a true value, which is returned.
export async function until(predicate, what, timeoutMs = 10_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await predicate();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// Waits until the quick-chat window is shown (or hidden). The shortcut's first press creates it, so
// until the program has handled that press there is no window of that name to ask about.
export async function untilQuickChat(app, shown, timeoutMs = 10_000) {
  await until(
    async () =>
      (await app.invoke('plugin:window|get_all_windows')).includes('quickchat')
        ? (await app.invoke('plugin:window|is_visible', { label: 'quickchat' })) === shown
        : !shown,
    shown ? 'quickchat shown' : 'quickchat hidden',
    timeoutMs,
  );
}

// The same, counting a failing predicate as "not yet" (the driver or the page may still be starting).
export const untilReachable = (predicate, what, timeoutMs = 10_000) =>
  until(() => Promise.resolve().then(predicate).catch(() => false), what, timeoutMs);

// Clicks the element that `selector` names once it is there and enabled.
export const clickWhenReady = (app, selector, what = selector, timeoutMs = 20_000) =>
  untilReachable(
    async () =>
      (await app.execute(
        `const el = document.querySelector(arguments[0]);
        if (!el || el.disabled) return false;
        el.click();
        return true;`,
        [selector],
      )) === true,
    `click ${what}`,
    timeoutMs,
  );

// Opens the quick-chat window beside the main one, as the shortcut does, and gives its driver handle.
export async function openQuickChatWindow(app, main) {
  await app.invoke('plugin:webview|create_webview_window', {
    options: { label: 'quickchat', url: '/quickchat', title: 'QuickChat', width: 400, height: 280 },
  });
  return until(
    async () => (await app.windowHandles()).find((handle) => handle !== main),
    'the quick-chat window',
    30_000,
  );
}

// The running programs started with the per-user folders of `home`.
export function programPids(home) {
  const pids = [];
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      if (readlinkSync(`/proc/${pid}/exe`) !== BIN) continue;
      if (readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0').includes(`HOME=${home.root}`)) pids.push(pid);
    } catch {
      // gone or not ours to read
    }
  }
  return pids;
}

// WebKit's web processes that the program of `app` has started.
export function webProcesses(app) {
  const program = new Set(programPids(app.home));
  return readdirSync('/proc').filter((pid) => {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'latin1');
      const parent = stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1];
      return program.has(parent) && readlinkSync(`/proc/${pid}/exe`).endsWith('/WebKitWebProcess');
    } catch {
      return false;
    }
  });
}

// The processes of group `pgid` that still run (a zombie writes nothing and counts as ended).
function liveGroupMembers(pgid) {
  const members = [];
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      // Fields after the command name, which may hold spaces and parentheses: state, ppid, pgrp, ...
      const stat = readFileSync(`/proc/${pid}/stat`, 'latin1');
      const [state, , pgrp] = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(pgrp) === pgid && state !== 'Z' && state !== 'X') members.push(Number(pid));
    } catch {
      // gone meanwhile
    }
  }
  return members;
}

function signalGroup(pgid, signal) {
  try {
    process.kill(-pgid, signal);
  } catch {
    // the group is empty
  }
}

// Starts a program as the leader of a process group of its own, so that everything it starts (the
// program under test, WebKit's web and network processes) can be ended together.
export function spawnGroup(command, args, options) {
  const child = spawn(command, args, { ...options, detached: true });
  liveGroups.add(child.pid);
  child.once('exit', () => liveGroups.delete(child.pid));
  return child;
}

// A test file cut short (a timeout of the test runner ends it with SIGTERM) must not leave its programs
// running: a program left over on the shared display and session stalls the files that come after it.
const liveGroups = new Set();
function killLiveGroups() {
  for (const pgid of liveGroups) signalGroup(pgid, 'SIGKILL');
  liveGroups.clear();
}
process.once('exit', killLiveGroups);
for (const signal of ['SIGTERM', 'SIGINT']) {
  process.once(signal, () => {
    killLiveGroups();
    process.exit(128 + (signal === 'SIGTERM' ? 15 : 2));
  });
}

// Ends every process of the group led by `child`: after letting them end on their own for `settleMs`,
// SIGTERM, then SIGKILL to whatever is left after `graceMs`; resolves once none of them runs any more
// (and the leader has been reaped).
export async function endGroup(child, { settleMs = 0, graceMs = 3_000 } = {}) {
  const pgid = child.pid;
  const leaderReaped = new Promise((r) => (child.exitCode !== null || child.signalCode !== null ? r() : child.once('exit', r)));
  const settled = Date.now() + settleMs;
  while (liveGroupMembers(pgid).length > 0 && Date.now() < settled) await sleep(25);
  signalGroup(pgid, 'SIGTERM');
  const deadline = Date.now() + graceMs;
  while (liveGroupMembers(pgid).length > 0 && Date.now() < deadline) await sleep(25);
  if (liveGroupMembers(pgid).length > 0) {
    signalGroup(pgid, 'SIGKILL');
    while (liveGroupMembers(pgid).length > 0) await sleep(25);
  }
  await leaderReaped;
}

// Ends the programs still running with the folders of `home` (one started outside any group we made).
async function endProgramsOf(home) {
  for (let pids = programPids(home); pids.length > 0; pids = programPids(home)) {
    for (const pid of pids) {
      try {
        process.kill(Number(pid), 'SIGKILL');
      } catch {
        // already gone
      }
    }
    await sleep(25);
  }
}

// A fresh set of per-user folders, so tests never see each other's data or the developer's.
// `remove()` first ends whatever program still runs with them, so nothing writes into the folder
// while it is being removed.
export function isolatedHome() {
  const root = mkdtempSync(join(tmpdir(), 'corvina-e2e-'));
  const env = {
    HOME: root,
    XDG_CONFIG_HOME: join(root, 'config'),
    XDG_DATA_HOME: join(root, 'data'),
    XDG_CACHE_HOME: join(root, 'cache'),
    XDG_RUNTIME_DIR: join(root, 'runtime'),
  };
  for (const dir of Object.values(env)) mkdirSync(dir, { recursive: true, mode: 0o700 });
  const home = {
    root,
    env,
    async remove() {
      await endProgramsOf(home);
      rmSync(root, { recursive: true, force: true });
    },
  };
  return home;
}

// The page side of the bridge, as ui/host/transport.ts speaks it, for scripts run in the page.
const PAGE_INVOKE = `
  const [cmd, args, done] = arguments;
  const id = 'e2e-' + Math.random().toString(36).slice(2);
  const onMessage = (e) => {
    const reply = JSON.parse(e.detail).find((item) => item.id === id);
    if (!reply) return;
    document.removeEventListener('corvina:ipc-message', onMessage);
    done('err' in reply ? { err: reply.err } : { ok: reply.ok });
  };
  document.addEventListener('corvina:ipc-message', onMessage);
  document.dispatchEvent(new CustomEvent('corvina:ipc', { detail: JSON.stringify({ kind: 'invoke', id, cmd, args }) }));
`;

// The page side of the bridge for scripts that make many calls from inside the page (the benchmarks):
// put before a script, it defines `invoke(cmd, args)`, which resolves with the result or rejects with
// the failure text.
export const PAGE_BRIDGE = `
  let nextBridgeId = 1;
  const pendingReplies = new Map();
  document.addEventListener('corvina:ipc-message', (e) => {
    for (const reply of JSON.parse(e.detail)) {
      const settle = pendingReplies.get(reply.id);
      if (!settle) continue;
      pendingReplies.delete(reply.id);
      settle(reply);
    }
  });
  const invoke = (cmd, args) => new Promise((resolve, reject) => {
    const id = 'bench-' + nextBridgeId++;
    pendingReplies.set(id, (reply) => ('err' in reply ? reject(new Error(reply.err)) : resolve(reply.ok)));
    document.dispatchEvent(new CustomEvent('corvina:ipc', { detail: JSON.stringify({ kind: 'invoke', id, cmd, args }) }));
  });
`;

const DRIVER_CALL_LIMIT_MS = 180_000;

export async function startApp({ args = [], env = {}, home = isolatedHome() } = {}) {
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  const driver = spawnGroup('WebKitWebDriver', [`--port=${port}`], {
    // The web process sandbox cannot start as root in a container; the product never sets this.
    env: { ...process.env, ...home.env, WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS: '1', ...env },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let driverLog = '';
  driver.stderr.on('data', (d) => (driverLog += d));

  let scriptLimitMs = 0;
  async function request(method, path, body) {
    const response = await fetch(base + path, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      // The driver bounds a script by its own time-outs; a call it never answers must fail the test
      // that made it, not hold the whole file until the runner's limit.
      signal: AbortSignal.timeout(Math.max(DRIVER_CALL_LIMIT_MS, scriptLimitMs + 60_000)),
    });
    const json = await response.json();
    if (!response.ok) throw new Error(`${method} ${path}: ${JSON.stringify(json.value ?? json)}`);
    return json.value;
  }

  await untilReachable(() => request('GET', '/status').then((v) => v.ready !== undefined), 'WebKitWebDriver', 10_000);
  let session;
  try {
    session = await request('POST', '/session', {
      capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': { binary: BIN, args: ['--automation', ...args] } } },
    });
  } catch (error) {
    await endGroup(driver);
    throw new Error(`${error.message}\n${driverLog}`, { cause: error });
  }
  const sid = session.sessionId;

  const app = {
    home,
    execute: (script, scriptArgs = []) => request('POST', `/session/${sid}/execute/sync`, { script, args: scriptArgs }),
    executeAsync: (script, scriptArgs = []) =>
      request('POST', `/session/${sid}/execute/async`, { script, args: scriptArgs }),
    url: () => request('GET', `/session/${sid}/url`),
    navigate: (url) => request('POST', `/session/${sid}/url`, { url }),
    windowRect: () => request('GET', `/session/${sid}/window/rect`),
    // Every window of the program is drivable under --automation: the driver's handle of the window
    // scripts run in now, the handles of all windows, and moving to another one.
    windowHandle: () => request('GET', `/session/${sid}/window`),
    windowHandles: () => request('GET', `/session/${sid}/window/handles`),
    switchToWindow: (handle) => request('POST', `/session/${sid}/window`, { handle }),
    // What the driver and the program it started wrote to their error output so far.
    errorOutput: () => driverLog,
    // The window as a PNG, Base64 (for a failing test to leave behind).
    screenshot: () => request('GET', `/session/${sid}/screenshot`),
    // The open alert or confirm box: its text (throws when none is open), and accepting it.
    alertText: () => request('GET', `/session/${sid}/alert/text`),
    acceptAlert: () => request('POST', `/session/${sid}/alert/accept`, {}),
    // WebDriver time limits in ms, e.g. { script: 120000 } for a long script (the default is 30 s).
    setTimeouts: (limits) => {
      scriptLimitMs = Math.max(scriptLimitMs, limits.script ?? 0);
      return request('POST', `/session/${sid}/timeouts`, limits);
    },
    // Presses and releases one key through the driver, as the user's keyboard would (F1 is "\uE031").
    pressKey: (key) =>
      request('POST', `/session/${sid}/actions`, {
        actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }],
      }),
    // A whole sequence of key actions (keyDown, keyUp, pause) through the driver, in one request.
    keyActions: (actions) => request('POST', `/session/${sid}/actions`, { actions: [{ type: 'key', id: 'keyboard', actions }] }),

    // The first element that matches a CSS selector, and a real pointer click or real typing on it
    // through the driver (so the focus moves as the user's own click or keys would move it).
    async element(css) {
      const found = await request('POST', `/session/${sid}/element`, { using: 'css selector', value: css });
      return Object.values(found)[0];
    },
    clickOn: async (css) => request('POST', `/session/${sid}/element/${await app.element(css)}/click`, {}),
    typeInto: async (css, text) =>
      request('POST', `/session/${sid}/element/${await app.element(css)}/value`, { text }),

    // What the driver and the program it started (WebKit's processes included) wrote to standard error.
    log: () => driverLog,
    // Calls a host command through the page's bridge; resolves with { ok } or { err }.
    call: (cmd, callArgs = {}) => app.executeAsync(PAGE_INVOKE, [cmd, callArgs]),
    // Calls a host command; throws the failure text.
    async invoke(cmd, callArgs = {}) {
      const reply = await app.call(cmd, callArgs);
      if ('err' in reply) throw new Error(reply.err);
      return reply.ok;
    },

    // Starts recording host events in the page; `events()` returns them in arrival order.
    recordEvents: () =>
      app.execute(`if (!window.__e2eEvents) { window.__e2eEvents = [];
        document.addEventListener('corvina:ipc-message', (e) => {
          for (const item of JSON.parse(e.detail)) if ('event' in item) window.__e2eEvents.push(item); }); }`),
    events: () => app.execute('return window.__e2eEvents || []'),
    waitForEvent: (name, timeoutMs = 10_000) =>
      untilReachable(async () => (await app.events()).find((e) => e.event === name), `event ${name}`, timeoutMs),

    // `keepHome` leaves the per-user folders in place, for a later startApp({ home: app.home }).
    async close({ keepHome = false } = {}) {
      try {
        await request('DELETE', `/session/${sid}`);
      } catch {
        // the program may already have ended
      }
      // The driver, the program it started (a hidden quick-chat window keeps it running past its
      // session) and WebKit's helper processes, which may still write into the home folder.
      await endGroup(driver);
      if (keepHome) await endProgramsOf(home);
      else await home.remove();
    },
  };

  try {
    await untilReachable(() => app.execute("return document.documentElement.hasAttribute('data-corvina-ready')"),
      'the web UI shell', 20_000);
  } catch (error) {
    await app.close();
    throw error;
  }
  return app;
}

// Opens `path` in the application frame with a stored proxy key and a finished welcome, and waits for
// the frame's menu bar: as far as the frame is concerned, the window is signed in. The welcome is
// settled at /chat first, since `path` may forward elsewhere; the page then keeps it in what it saves.
export async function enterFrame(app, path = '/chat') {
  await app.invoke('store_credential', { key: 'CORVINA_API_KEY', value: 'sk-e2e-proxy' });
  await openAfterWelcome(app, '/chat');
  if (path !== '/chat') await app.navigate(`corvina://localhost${path}`);
  await until(async () => await app.execute("return !!document.querySelector('[role=menubar]')").catch(() => false), 'the frame');
}

// Opens `path` (say "/lab") as a signed-in user who has finished the welcome, with the saved settings
// fields `extraState` (say { language: 'en' }). The page being left writes its own copy of the settings
// to local storage now and then, which can overwrite what is set here before the new page reads it;
// the new page then shows the welcome (or the other language) once its start-up has run, while its
// address still reads `path` during the splash. So the step is judged only once the routes are shown,
// and repeated until the page stayed at `path` with the fields it was given (those the store saves:
// the language, for one, is not saved, and comes from the account's profile).
export async function openAfterWelcome(app, path, { extraState = {} } = {}) {
  const wanted = { welcomeCompleted: true, ...extraState };
  const { pathname } = new URL(path, 'corvina://localhost');
  let shown = null;
  for (let attempt = 0; attempt < 4; attempt++) {
    await app.execute(
      `const saved = JSON.parse(localStorage.getItem('kvx-settings') || '{"state":{},"version":5}');
      Object.assign(saved.state, arguments[0]);
      localStorage.setItem('kvx-settings', JSON.stringify(saved));`,
      [wanted],
    );
    await app.navigate(`corvina://localhost${path}`);
    shown = await until(
      () =>
        app
          .execute(
            `if (!document.documentElement.hasAttribute('data-corvina-ready')) return null;
            const state = JSON.parse(localStorage.getItem('kvx-settings') || '{}').state || {};
            const kept = Object.entries(arguments[1]).every(([k, v]) => !(k in state) || JSON.stringify(state[k]) === JSON.stringify(v));
            return { kept, at: location.pathname === arguments[0], url: location.href };`,
            [pathname, wanted],
          )
          .catch(() => null),
      `the routes of ${path}`,
      30_000,
    ).catch(() => null);
    if (shown?.kept && shown.at) return;
  }
  throw new Error(`could not open ${path}: ${JSON.stringify(shown)}`);
}
