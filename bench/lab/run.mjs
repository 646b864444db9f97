// Lab figures in the real program against the stand-in, during a full 50-turn memory-bounds run:
//   largest gap of a 10 ms heartbeat timer in the page while the live output grows (target < 50 ms)
//   time per turn beyond the pause and the proxy's own answer time                (target ≤ 20 ms)
// The pauses between turns are shortened to nothing (a test-build setting), so the run's time per
// turn less a bare chat request's round trip from the same page is what the lab itself adds.
// usage: scripts/test-session node bench/lab/run.mjs   (CORVINA_BIN names a test-seam build)
import { loadavg } from 'node:os';
import { openAfterWelcome, PAGE_BRIDGE, startApp, until } from '../../e2e/lib/app.mjs';
import { startStandIn } from '../../e2e/lib/standin.mjs';

const TURNS = 50;
const standIn = await startStandIn();
await standIn.account({ preferredCulture: 'en-US', balance: 1000 });
const app = await startApp({ env: standIn.env });
try {
  const key = standIn.state.account.corvinaKey;
  await standIn.signInApp(app);
  await app.execute(`localStorage.setItem('kvx_lab_pause_scale', '0')`);
  await openAfterWelcome(app, '/lab');
  const click = (label) =>
    app.execute(
      `const b = [...document.querySelectorAll('button')].find((x) => (x.getAttribute('aria-label') || x.textContent).trim().startsWith(arguments[0])); if (b) b.click(); return !!b;`,
      [label],
    );
  await until(() => app.execute(`return !!document.querySelector('[data-testid=lab-chooser]')`).catch(() => false), 'the lab', 20_000);
  await app.execute(`document.querySelector('[data-testid=lab-chooser]').click()`);
  await until(() => click('KESTREL memory bounds proof'), 'the test in the list');

  await app.execute(`
    window.__gaps = [];
    let last = performance.now();
    window.__start = last;
    window.__beat = setInterval(() => { const now = performance.now(); window.__gaps.push([now - window.__start, now - last - 10]); last = now; }, 10);
  `);
  await click('Run Test — KESTREL memory bounds proof');
  const status = await until(
    () =>
      app.execute(`const s = document.querySelector('[data-testid=lab-status]');
        const running = [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Cancel');
        return !running && s ? s.textContent : null;`),
    'the run to end',
    300_000,
  );
  const gaps = await app.execute(`clearInterval(window.__beat); return window.__gaps;`);
  const seconds = Number(/([\d.]+)s$/.exec(status)?.[1]);

  // A bare chat request of the same kind from the same page, for the proxy's answer time.
  const roundTrips = await app.executeAsync(
    `${PAGE_BRIDGE}
    const done = arguments[arguments.length - 1];
    (async () => {
      const times = [];
      const messages = [{ role: 'system', content: 'You are a senior infrastructure consultant.' }];
      for (let n = 1; n <= ${TURNS}; n++) {
        messages.push({ role: 'user', content: 'Turn ' + n + ': Hostname build-runner-' + n + '.ops.internal. Cost: $' + 1234 * n + '/month.' });
        const start = performance.now();
        const answer = await invoke('http_request', { req: { url: 'https://api.tamrik.no/v1/chat/completions', method: 'POST',
          headers: { 'Content-Type': 'application/json', Authorization: 'Bearer ${key}' },
          body: JSON.stringify({ model: 'gpt-4o-mini', messages }) } });
        times.push(performance.now() - start);
        messages.push({ role: 'assistant', content: JSON.parse(answer.body).choices[0].message.content });
      }
      done(times);
    })().catch((e) => done(String(e)));`,
  );
  if (!Array.isArray(roundTrips)) throw new Error(`bare requests failed: ${roundTrips}`);
  const meanTrip = roundTrips.reduce((a, b) => a + b, 0) / roundTrips.length;
  const perTurn = (seconds * 1000) / TURNS;
  const largestGap = Math.max(...gaps.map(([, gap]) => gap));
  const runEnd = gaps.at(-1)?.[0] ?? 0;
  // Where in the run the longest stretches fell: at its start, while turns ran, or as the result was shown.
  const longest = [...gaps].sort((a, b) => b[1] - a[1]).slice(0, 5);
  console.log(`longest gaps (ms after the run began / gap, run of ${runEnd.toFixed(0)} ms): ` +
    longest.map(([at, gap]) => `${at.toFixed(0)}/${gap.toFixed(0)}`).join(', '));
  console.log(`run: ${status.trim()} (load ${loadavg()[0].toFixed(2)})`);
  console.log(`largest heartbeat gap during the run   ${largestGap.toFixed(1).padStart(7)} ms   target < 50 ms   ${largestGap < 50 ? 'ok' : 'OVER'}`);
  console.log(`time per turn                          ${perTurn.toFixed(1).padStart(7)} ms`);
  console.log(`bare request round trip (mean)         ${meanTrip.toFixed(1).padStart(7)} ms`);
  const overhead = perTurn - meanTrip;
  console.log(`lab's own time per turn                ${overhead.toFixed(1).padStart(7)} ms   target ≤ 20 ms   ${overhead <= 20 ? 'ok' : 'OVER'}`);
} finally {
  await app.close();
  await standIn.close();
}
