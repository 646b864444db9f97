// Screen switches and the quick chat in the real program, signed in against the stand-in:
//   route change → painted, for every screen of the frame, first visit and second visit   target ≤ 300 ms
//   Alt+L (through the X server) → the quick chat's question field ready (shown, enabled, focused)
//                                                                                        target ≤ 300 ms
// "Painted" is the frame after the screen's last change, once nothing has changed for 300 ms (the
// screen's own loads included); "shown" is the first frame after the screen area first changed. The
// change is made as the menus make it, through the router's navigate.
// With BENCH_PERF=1, perf samples the program's processes (the host and WebKit's web process) during
// the quick chat's first showing and prints where the time went, by process and library.
// usage: scripts/test-session node bench/frame/screens.mjs   (under flock and taskset, see COMMON rules)
import { execFile, spawn, spawnSync } from 'node:child_process';
import { loadavg } from 'node:os';
import { enterFrame, programPids, startApp, until, webProcesses } from '../../e2e/lib/app.mjs';
import { startStandIn } from '../../e2e/lib/standin.mjs';
import { AFTER_FRAME } from '../afterFrame.mjs';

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
// A time that was not taken (the screen area did not change) travels back from the page as null.
const ms = (value) => (typeof value === 'number' && Number.isFinite(value) ? value.toFixed(0) : '-').padStart(4);
// Screens whose figures count up by design after they are shown, so they settle later.
const COUNT_UP = { '/green-ai': 'its figures count up from zero over 1,200 ms once the formulas are in' };
const load = () => `load ${loadavg()[0].toFixed(2)}`;
const xdotool = (...args) =>
  new Promise((resolve) => execFile('xdotool', args, (error, stdout) => resolve(error ? '' : stdout.trim())));

// Changes the route as a link would and answers when the screen was last changed and painted.
const SWITCH = `
  const [path, done] = arguments;${AFTER_FRAME}
  const t0 = performance.now();
  let last = t0;
  let paintedAt = t0;
  let shownAt = 0;
  let shownPending = false;
  const changes = [];
  const observer = new MutationObserver((records) => {
    last = performance.now();
    // Shown: the first frame after the screen area itself first changed.
    const main = document.querySelector('main');
    if (!shownAt && !shownPending && main && records.some((x) => main.contains(x.target))) {
      shownPending = true;
      requestAnimationFrame(() => afterFrame(() => (shownAt = performance.now())));
    }
    const r = records[records.length - 1];
    const el = r.target.nodeType === 1 ? r.target : r.target.parentElement;
    changes.push((last - t0).toFixed(0) + ':' + r.type[0] + ':' + (el ? el.tagName.toLowerCase() + (el.getAttribute('data-testid') ? '#' + el.getAttribute('data-testid') : '') + (r.attributeName ? '@' + r.attributeName : '') : '?') + 'x' + records.length);
    requestAnimationFrame(() => afterFrame(() => (paintedAt = performance.now())));
  });
  observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
  performance.clearResourceTimings();
  // The menus call the router's navigate, which pushes onto the router's history object; that
  // object is found once in the root's React tree (a history.pushState with a popstate event would
  // take React's path for the back button instead, which renders synchronously).
  if (!window.__benchNavigator) {
    const root = document.getElementById('root');
    const key = Object.keys(root).find((k) => k.startsWith('__reactContainer$'));
    const stack = [root[key]];
    while (stack.length && !window.__benchNavigator) {
      const fiber = stack.pop();
      const value = fiber.memoizedProps && fiber.memoizedProps.value;
      if (value && value.navigator && typeof value.navigator.push === 'function') window.__benchNavigator = value.navigator;
      if (fiber.sibling) stack.push(fiber.sibling);
      if (fiber.child) stack.push(fiber.child);
    }
  }
  window.__benchNavigator.push(path);
  const quiet = () => {
    if (performance.now() - last < 300) return setTimeout(quiet, 50);
    observer.disconnect();
    // What the page fetched meanwhile (its chunks through the app's scheme, the host calls' answers and
    // web requests), each as start → end after the change.
    const fetched = performance
      .getEntriesByType('resource')
      .filter((e) => e.startTime >= t0)
      .map((e) => e.name.replace(/^.*\\//, '').slice(0, 40) + ' ' + (e.startTime - t0).toFixed(0) + '-' + (e.responseEnd - t0).toFixed(0));
    done({ painted: Math.max(paintedAt, last) - t0, shown: shownAt ? shownAt - t0 : NaN, at: location.pathname, fetched: changes.slice(-12) });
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
    for (const path of process.env.BENCH_QUICKCHAT_ONLY ? [] : SCREENS) {
      const { painted, shown, at, fetched } = await app.executeAsync(SWITCH, [path]);
      rows.push({ visit, path, painted, shown, at });
      if (process.env.BENCH_DETAIL) console.log(`    ${visit} ${path}: ${painted.toFixed(0)} ms; ${fetched.join(', ')}`);
    }
  }
  for (const path of process.env.BENCH_QUICKCHAT_ONLY ? [] : SCREENS) {
    const [first, second] = ['first', 'second'].map((v) => rows.find((r) => r.visit === v && r.path === path));
    const worst = Math.max(first.painted, second.painted);
    const where = first.at === path ? '' : ` (went on to ${first.at})`;
    console.log(
      `  ${path.padEnd(22)} settled: first ${first.painted.toFixed(0).padStart(5)} ms, again ${second.painted.toFixed(0).padStart(5)} ms;  shown: first ${ms(first.shown)} ms, again ${ms(second.shown)} ms${where}${worst > 300 ? `  OVER 300 ms${COUNT_UP[path] ? ` (${COUNT_UP[path]})` : ''}` : ''}`,
    );
  }

  // Alt+L through the X server; the question field is ready when its window is shown and the field is
  // enabled and focused. That moment is taken by the page itself (the first frame drawn with the field
  // ready, on the page's clock, which shares the system clock's origin), so the driver's own round
  // trips do not count; the window is closed again with Escape in the page.
  const READY = `
    const done = arguments[0];
    const check = () => {
      const box = document.querySelector('textarea, input:not([type])');
      if (box && !box.disabled && document.activeElement === box && document.visibilityState === 'visible')
        return done(performance.timeOrigin + performance.now());
      requestAnimationFrame(check);
    };
    check();`;
  const main = await app.windowHandle();
  const timings = [];
  for (let i = 0; i < 3; i++) {
    let perf = null;
    if (process.env.BENCH_PERF && i === 0) {
      const pids = [...programPids(app.home), ...webProcesses(app)];
      perf = spawn('perf', ['record', '-q', '-F', '1999', '-o', '/tmp/bench-quickchat.perf', '-p', pids.join(',')], {
        stdio: 'ignore',
      });
      await new Promise((r) => setTimeout(r, 500));
    }
    const started = Date.now();
    await xdotool('key', '--clearmodifiers', 'alt+l');
    const handle = await until(
      async () => (await app.windowHandles()).find((h) => h !== main),
      'the quick-chat window',
      30_000,
    );
    await app.switchToWindow(handle);
    const readyAt = await until(() => app.executeAsync(READY).catch(() => 0), 'the question field', 15_000).catch(
      () => 0,
    );
    const shown = await app.invoke('plugin:window|is_visible', { label: 'quickchat' }).catch(() => false);
    timings.push(readyAt && shown ? `${(readyAt - started).toFixed(0)} ms` : 'not ready within 15 s');
    if (perf) {
      perf.kill('SIGINT');
      await new Promise((r) => perf.once('exit', r));
      const report = spawnSync(
        'perf',
        ['report', '-i', '/tmp/bench-quickchat.perf', '--sort', 'comm,dso', '--stdio', '-q', '--percent-limit', '2'],
        { encoding: 'utf8' },
      );
      console.log('  perf, the program during the first Alt+L (share of samples by thread and library; the wait for');
      console.log('  the driver after the field was ready included):');
      console.log(
        report.stdout
          .split('\n')
          .filter((l) => l.trim())
          .map((l) => `    ${l.trim()}`)
          .join('\n'),
      );
    }
    // Where the first showing's time went: the page's start against the key, and its marks.
    if (process.env.BENCH_DETAIL) {
      const marks = await app.execute(
        `const nav = performance.getEntriesByType('navigation')[0];
        const at = nav ? ['responseEnd', 'domInteractive', 'domContentLoadedEventEnd', 'loadEventEnd'].map((k) => k + ' ' + nav[k].toFixed(0)) : [];
        return { origin: performance.timeOrigin, marks: [...at, ...performance.getEntriesByType('mark').map((m) => m.name + ' ' + m.startTime.toFixed(0))] };`,
      );
      console.log(`    press ${i + 1}: page time origin ${(marks.origin - started).toFixed(0)} ms after the key; ${marks.marks.join(', ')}`);
    }
    await app.keyActions([
      { type: 'keyDown', value: '\uE00C' },
      { type: 'keyUp', value: '\uE00C' },
    ]);
    await until(
      async () => !(await app.invoke('plugin:window|is_visible', { label: 'quickchat' }).catch(() => true)),
      'the quick chat hidden by Escape',
    );
    await app.switchToWindow(main);
    await new Promise((r) => setTimeout(r, 1500));
  }
  console.log(
    `Alt+L → quick chat question field ready (its first frame, on the page's clock): first ${timings[0]}, then ${timings.slice(1).join(', ')} (target ≤ 300 ms); ${load()}`,
  );
} finally {
  await app.close();
  await standIn.close();
}
