// The program at rest: the CPU its processes use while the main window shows /chat and nobody touches
// it, signed in and online (the footer's status dot pulses), against the stand-in of the maker's services.
// usage: scripts/test-session node bench/frame/idle.mjs [seconds (10)]
import { readFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { enterFrame, programPids, startApp, webProcesses } from '../../e2e/lib/app.mjs';
import { startStandIn } from '../../e2e/lib/standin.mjs';

const SECONDS = Number(process.argv[2] ?? 10);
const TICKS_PER_SECOND = 100;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// User and system time of a process so far, in clock ticks.
function cpuTicks(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'latin1');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]);
}

const standIn = await startStandIn();
await standIn.account({ preferredCulture: 'en-US', balance: 100 });
const app = await startApp({ env: standIn.env });
try {
  await standIn.signInApp(app);
  await enterFrame(app);
  // Start-up's own work (the idle prefetches, the other language) is over by then.
  await sleep(5_000);
  const parts = { program: programPids(app.home)[0], web: webProcesses(app)[0] };
  const before = Object.fromEntries(Object.entries(parts).map(([name, pid]) => [name, cpuTicks(pid)]));
  await sleep(SECONDS * 1000);
  const share = (name) => ((cpuTicks(parts[name]) - before[name]) / TICKS_PER_SECOND / SECONDS) * 100;
  console.log(
    `at rest on /chat for ${SECONDS} s: program ${share('program').toFixed(1)} %, web process ${share('web').toFixed(1)} % of a core; load average ${loadavg()[0].toFixed(2)}`,
  );
} finally {
  await app.close();
  await standIn.close();
}
