// From the sign-in callback reaching the loopback listener to the chat screen, for a user whose
// welcome is already completed, against the stand-in answering at once; and where the time goes,
// read from the sign-in trace the screen keeps.
//
// usage: scripts/test-session node bench/account/run.mjs [runs]
// Needs the test build (build/test, with the test seams that reach the stand-in).
import {
  chmodSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { startApp, until } from "../../e2e/lib/app.mjs";
import { startStandIn } from "../../e2e/lib/standin.mjs";

const runs = Number(process.argv[2] ?? 10);
const reachable = (predicate, what, ms = 20_000) =>
  until(
    () =>
      Promise.resolve()
        .then(predicate)
        .catch(() => false),
    what,
    ms,
  );

// An opener in front of the stand-in's: it notes the moment it takes the authorisation address
// (the redirect to the loopback listener follows within a round trip on this machine), then
// hands over.
function timingOpener(standInOpener, stampFile) {
  const dir = mkdtempSync(join(tmpdir(), "corvina-bench-opener-"));
  const script = join(dir, "xdg-open");
  writeFileSync(
    script,
    `#!/bin/sh\ndate +%s%3N > ${JSON.stringify(stampFile)}\nexec ${JSON.stringify(join(standInOpener, "xdg-open"))} "$@"\n`,
  );
  chmodSync(script, 0o755);
  return dir;
}

const CLICK = `const el = document.querySelector(arguments[0]); if (!el || el.disabled) return false; el.click(); return true;`;
// Notes, in epoch milliseconds, the first moment the chat route shows.
const WATCH_CHAT = `
  window.__chatAt = null;
  const tick = () => {
    if (location.pathname === '/chat') { window.__chatAt = performance.timeOrigin + performance.now(); return; }
    requestAnimationFrame(tick);
  };
  tick();`;

const stampFile = join(tmpdir(), `corvina-bench-callback-${process.pid}`);
const standIn = await startStandIn();
const openerDir = timingOpener(standIn.opener, stampFile);
const app = await startApp({
  env: { ...standIn.env, PATH: `${openerDir}:${process.env.PATH}` },
});
const click = (selector) =>
  reachable(
    async () => (await app.execute(CLICK, [selector])) === true,
    selector,
  );
const at = (path) =>
  reachable(
    async () => (await app.execute("return location.pathname")) === path,
    path,
  );

const totals = [];
const phases = {};
try {
  // A first sign-in completes the welcome; every measured run signs in again after a logout.
  await at("/onboarding");
  await click('[data-testid="signin-button"]');
  await at("/welcome");
  await click('[data-testid="welcome-continue"]');
  await at("/chat");
  for (let i = 0; i < runs; i++) {
    await app.execute(
      `history.pushState({}, '', '/profile'); dispatchEvent(new PopStateEvent('popstate'));`,
    );
    await click('[data-testid="profile-logout"]');
    await click('[data-testid="logout-confirm"]');
    await at("/onboarding");
    await app.execute(WATCH_CHAT);
    await click('[data-testid="signin-button"]');
    const chatAt = await reachable(
      async () => app.execute("return window.__chatAt"),
      "chat screen",
    );
    const callbackAt = Number(readFileSync(stampFile, "utf8"));
    totals.push(chatAt - callbackAt);

    // The trace's times of day, as offsets from the callback.
    const day = new Date(callbackAt).toISOString().slice(0, 11);
    const lines = JSON.parse(
      await app.execute(`return localStorage.getItem('kvx_signin_trace')`),
    );
    for (const line of lines) {
      const match = /^\[(\d\d:\d\d:\d\d\.\d{3})\] (.*)$/.exec(line);
      if (!match) continue;
      const offset = Date.parse(`${day}${match[1]}Z`) - callbackAt;
      const step = match[2]
        .replace(/sub=.*/, "sub=…")
        .replace(/\(.*\)$/, "")
        .trim();
      (phases[step] ??= []).push(offset);
    }
  }
} finally {
  await app.close();
  await standIn.close();
  rmSync(openerDir, { recursive: true, force: true });
  rmSync(stampFile, { force: true });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const sorted = [...totals].sort((a, b) => a - b);
console.log(
  `callback -> chat screen, ${runs} runs (ms): median ${median(totals).toFixed(0)}, min ${sorted[0].toFixed(0)}, max ${sorted.at(-1).toFixed(0)}`,
);
console.log("where the time goes (median offset from the callback, ms):");
for (const [step, offsets] of Object.entries(phases).sort(
  (a, b) => median(a[1]) - median(b[1]),
)) {
  if (median(offsets) < -5) continue;
  console.log(`  ${String(median(offsets)).padStart(6)}  ${step}`);
}
