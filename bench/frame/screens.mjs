// Screen switches and the quick chat in the real program, signed in against the stand-in:
//   route change → painted, for every screen of the frame, first visit and second visit   target ≤ 300 ms
//   Alt+L (through the X server) → the quick chat's question field ready (shown, enabled, focused)
//                                                                                        target ≤ 300 ms
// "Painted" is the frame after the screen's last change, once nothing has changed for 300 ms (the
// screen's own loads included); the change is made as the menus make it, through the router.
// usage: scripts/test-session node bench/frame/screens.mjs   (under flock and taskset, see COMMON rules)
import { execFile } from 'node:child_process';
import { loadavg } from 'node:os';
import { enterFrame, startApp, until } from '../../e2e/lib/app.mjs';
import { startStandIn } from '../../e2e/lib/standin.mjs';

const SCREENS = [
  '/dashboard',
  '/credit-balance',
  '/profile',
  '/knowledge',
  '/analytics',
  '/lab',
  '/settings',
  '/settings/providers',
  '/my-api-keys',
  '/green-ai',
  '/reports',
  '/reports/klima',
  '/reports/total',
  '/reports/models',
  '/reports/kestrel',
  '/reports/compliance',
  '/logs',
  '/logs/requests',
  '/logs/audit',
  '/logs/recall',
  '/help',
  '/help/demo',
  '/chat',
];
const load = () => `load ${loadavg()[0].toFixed(2)}`;
const xdotool = (...args) =>
  new Promise((resolve) => execFile('xdotool', args, (error, stdout) => resolve(error ? '' : stdout.trim())));

// Changes the route as a link would and answers when the screen was last changed and painted.
const SWITCH = `
  const [path, done] = arguments;
  const t0 = performance.now();
  let last = t0;
  let paintedAt = t0;
  const observer = new MutationObserver(() => {
    last = performance.now();
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => (paintedAt = performance.now());
      channel.port2.postMessage(0);
    });
  });
  observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  history.pushState({}, '', path);
  dispatchEvent(new PopStateEvent('popstate'));
  const quiet = () => {
    if (performance.now() - last < 300) return setTimeout(quiet, 50);
    observer.disconnect();
    done({ painted: Math.max(paintedAt, last) - t0, at: location.pathname });
  };
  setTimeout(quiet, 50);
`;

const standIn = await startStandIn();
await standIn.account({ preferredCulture: 'en-US', balance: 1000 });
const app = await startApp({ env: standIn.env });
try {
  await app.setTimeouts({ script: 60_000 });
  await standIn.signInApp(app);
  await enterFrame(app, '/chat');
  await new Promise((r) => setTimeout(r, 2000));
  console.log(`\nScreen switches in the real program (route change → painted, settled for 300 ms); ${load()}`);
  const rows = [];
  for (const visit of ['first', 'second']) {
    for (const path of SCREENS) {
      const { painted, at } = await app.executeAsync(SWITCH, [path]);
      rows.push({ visit, path, painted, at });
    }
  }
  for (const path of SCREENS) {
    const [first, second] = ['first', 'second'].map((v) => rows.find((r) => r.visit === v && r.path === path));
    const worst = Math.max(first.painted, second.painted);
    const where = first.at === path ? '' : ` (went on to ${first.at})`;
    console.log(
      `  ${path.padEnd(22)} first ${first.painted.toFixed(0).padStart(5)} ms, again ${second.painted.toFixed(0).padStart(5)} ms${where}${worst > 300 ? '  OVER 300 ms' : ''}`,
    );
  }

  // Alt+L through the X server; the question field is ready when its window is shown and the field is
  // enabled and focused.
  const main = await app.windowHandle();
  const timings = [];
  for (let i = 0; i < 3; i++) {
    const started = Date.now();
    await xdotool('key', '--clearmodifiers', 'alt+l');
    const handle = await until(
      async () => (await app.windowHandles()).find((h) => h !== main),
      'the quick-chat window',
      30_000,
    );
    await app.switchToWindow(handle);
    await until(
      async () =>
        (await app
          .execute(
            `const box = document.querySelector('textarea, input:not([type])');
            return !!box && !box.disabled && document.activeElement === box;`,
          )
          .catch(() => false)) &&
        (await app.invoke('plugin:window|is_visible', { label: 'quickchat' }).catch(() => false)),
      'the question field',
      15_000,
    ).then(
      () => timings.push(`${Date.now() - started} ms`),
      () => timings.push('not ready within 15 s'),
    );
    await xdotool('key', '--clearmodifiers', 'Escape');
    await app.switchToWindow(main);
    await new Promise((r) => setTimeout(r, 1500));
  }
  console.log(
    `Alt+L → quick chat question field ready (polled every 50 ms): first ${timings[0]}, then ${timings.slice(1).join(', ')} (target ≤ 300 ms); ${load()}`,
  );
} finally {
  await app.close();
  await standIn.close();
}
