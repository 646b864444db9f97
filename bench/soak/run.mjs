// Start-up soak: starts the program many times (half of them on an empty home, half on a home an
// earlier start has set up) and reloads its page many times under WebDriver, and counts the exits
// nobody asked for (an end before the soak asked for it, or by a signal the soak did not send).
//
// Every start is held long enough for the page to go quiet with its long poll held and then be
// answered, and every other reload comes after such a quiet spell, since that is where a reply
// outlives the moment it was asked in. The lanes run side by side, each with a display of its own
// (the global shortcut is one per display), with optional busy loops beside them as load.
//
// usage: scripts/test-session node bench/soak/run.mjs [--starts 200] [--reloads 200] [--lanes 6]
//          [--hold 35] [--quiet 12] [--load 2]
// CORVINA_BIN names the program (default: the test build). For core files of a crash, run it under
// `ulimit -c unlimited` with kernel.core_pattern pointing at a folder.
import { spawn } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import {
  BIN,
  endGroup,
  isolatedHome,
  programPids,
  spawnGroup,
  startApp,
} from "../../e2e/lib/app.mjs";

const options = {
  starts: 200,
  reloads: 200,
  lanes: 6,
  hold: 35,
  quiet: 12,
  load: 2,
};
for (let i = 2; i < process.argv.length; i += 2) {
  const name = process.argv[i].replace(/^--/, "");
  if (!(name in options)) throw new Error(`unknown option ${process.argv[i]}`);
  options[name] = Number(process.argv[i + 1]);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const ASKED = new Set(["SIGTERM", "SIGKILL"]);

// A virtual display of one lane's own; answers its name and a stop function.
async function startDisplay() {
  const server = spawn(
    "Xvfb",
    ["-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
    {
      stdio: ["ignore", "ignore", "ignore", "pipe"],
    },
  );
  const number = await new Promise((resolve, reject) => {
    let text = "";
    server.stdio[3].on("data", (d) => {
      text += d;
      if (text.includes("\n")) resolve(text.trim());
    });
    server.once("exit", () => reject(new Error("Xvfb did not start")));
  });
  return { display: `:${number}`, stop: () => server.kill("SIGTERM") };
}

// Busy loops beside the lanes, ended with the soak.
function startLoad(count) {
  const loops = [];
  for (let i = 0; i < count; i++)
    loops.push(
      spawn(process.execPath, ["-e", "for (;;) {}"], { stdio: "ignore" }),
    );
  return () => loops.forEach((loop) => loop.kill("SIGKILL"));
}

const tally = { starts: 0, reloads: 0, unasked: [] };

function noteUnasked(what, detail) {
  tally.unasked.push({ what, ...detail });
  console.log(`UNASKED EXIT: ${what} ${JSON.stringify(detail)}`);
}

// One start without the driver, as the README's run command starts it: held for `hold` seconds, then
// asked to end with SIGTERM.
async function oneStart(display, home, label) {
  const child = spawnGroup(BIN, [], {
    env: { ...process.env, ...home.env, DISPLAY: display },
    stdio: ["ignore", "ignore", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (d) => (stderr = (stderr + d).slice(-4000)));
  const exited = new Promise((resolve) =>
    child.once("exit", (code, signal) => resolve({ code, signal })),
  );
  const early = await Promise.race([
    exited,
    sleep(options.hold * 1000).then(() => null),
  ]);
  if (early) {
    noteUnasked(label, {
      pid: child.pid,
      ...early,
      stderr: stderr.slice(-600),
    });
  } else {
    child.kill("SIGTERM");
    const end = await Promise.race([exited, sleep(5_000).then(() => null)]);
    if (end && !ASKED.has(end.signal) && end.code !== 0)
      noteUnasked(`${label} (at its end)`, { pid: child.pid, ...end });
  }
  await endGroup(child, { graceMs: 1_000 });
  tally.starts++;
}

async function startLane(lane, count) {
  const { display, stop } = await startDisplay();
  try {
    for (let i = 0; i < count; i += 2) {
      // A pair: the first start on an empty home, the second on the home it has set up.
      const home = isolatedHome();
      await oneStart(display, home, `lane ${lane} start ${i + 1} (empty home)`);
      if (i + 1 < count)
        await oneStart(
          display,
          home,
          `lane ${lane} start ${i + 2} (later start)`,
        );
      await home.remove();
      console.log(`lane ${lane}: ${Math.min(i + 2, count)}/${count} starts`);
    }
  } finally {
    stop();
  }
}

// One program under the driver, its page reloaded `count` times: every other reload after a quiet
// spell of `quiet` seconds, the rest at once after the page is up.
async function reloadLane(lane, count) {
  const { display, stop } = await startDisplay();
  const home = isolatedHome();
  let app;
  try {
    app = await startApp({
      home: { ...home, remove: () => {} },
      env: { DISPLAY: display },
    });
    const [pid] = programPids(home);
    const alive = () =>
      existsSync(`/proc/${pid}`) &&
      !readFileSync(`/proc/${pid}/stat`, "latin1").includes(") Z ");
    for (let i = 0; i < count; i++) {
      if (i % 2 === 1) await sleep(options.quiet * 1000);
      if (!alive()) {
        noteUnasked(`lane ${lane} reload ${i + 1}`, { pid });
        break;
      }
      await app.execute("location.reload()").catch(() => {});
      const deadline = Date.now() + 30_000;
      for (;;) {
        const ready = await app
          .execute(
            "return document.documentElement.hasAttribute('data-corvina-ready')",
          )
          .catch(() => false);
        if (ready || !alive() || Date.now() > deadline) break;
        await sleep(100);
      }
      tally.reloads++;
      if (i % 20 === 19) console.log(`lane ${lane}: ${i + 1}/${count} reloads`);
    }
    if (!alive() && !tally.unasked.some((u) => u.pid === pid))
      noteUnasked(`lane ${lane} after its reloads`, { pid });
  } finally {
    if (app) await app.close({ keepHome: true });
    await home.remove();
    stop();
  }
}

// Splits `total` over the lanes, in even shares so that the start pairs stay whole.
function shares(total, lanes, even) {
  const out = [];
  let left = total;
  for (let lane = 0; lane < lanes; lane++) {
    let share = Math.ceil(left / (lanes - lane));
    if (even && share % 2 && share < left) share++;
    out.push(Math.min(share, left));
    left -= out[lane];
  }
  return out.filter((n) => n > 0);
}

const began = Date.now();
const stopLoad = startLoad(options.load);
try {
  console.log(`soak of ${BIN}: ${JSON.stringify(options)}`);
  await Promise.all(
    shares(options.starts, options.lanes, true).map((n, lane) =>
      startLane(lane + 1, n),
    ),
  );
  await Promise.all(
    shares(options.reloads, options.lanes, false).map((n, lane) =>
      reloadLane(lane + 1, n),
    ),
  );
} finally {
  stopLoad();
}
const minutes = ((Date.now() - began) / 60_000).toFixed(1);
console.log(
  `starts ${tally.starts}, reloads ${tally.reloads}, exits not asked for ${tally.unasked.length} ` +
    `(${minutes} min, load average ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")})`,
);
process.exitCode = tally.unasked.length ? 1 : 0;
