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

// The same, counting a failing predicate as "not yet" (the driver or the page may still be starting).
const untilReachable = (predicate, what, timeoutMs) =>
  until(() => Promise.resolve().then(predicate).catch(() => false), what, timeoutMs);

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

// A fresh set of per-user folders, so tests never see each other's data or the developer's.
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
  return { root, env, remove: () => rmSync(root, { recursive: true, force: true }) };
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

export async function startApp({ args = [], env = {}, home = isolatedHome() } = {}) {
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  const driver = spawn('WebKitWebDriver', [`--port=${port}`], {
    // The web process sandbox cannot start as root in a container; the product never sets this.
    env: { ...process.env, ...home.env, WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS: '1', ...env },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let driverLog = '';
  driver.stderr.on('data', (d) => (driverLog += d));

  async function request(method, path, body) {
    const response = await fetch(base + path, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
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
    driver.kill();
    throw new Error(`${error.message}\n${driverLog}`);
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
    // Presses and releases one key through the driver, as the user's keyboard would (F1 is "\uE031").
    pressKey: (key) =>
      request('POST', `/session/${sid}/actions`, {
        actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: key }, { type: 'keyUp', value: key }] }],
      }),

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

    async close() {
      try {
        await request('DELETE', `/session/${sid}`);
      } catch {
        // the program may already have ended
      }
      driver.kill();
      await new Promise((r) => (driver.exitCode !== null ? r() : driver.once('exit', r)));
      // A program that outlives its session (a hidden quick-chat window keeps it running) must not
      // outlive the test.
      for (const pid of programPids(home)) {
        try {
          process.kill(Number(pid), 'SIGKILL');
        } catch {
          // already gone
        }
      }
      home.remove();
    },
  };

  await untilReachable(() => app.execute("return document.documentElement.hasAttribute('data-corvina-ready')"),
    'the web UI shell', 20_000);
  return app;
}
