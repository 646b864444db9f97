// Start-up of the full frame for a signed-in user with 1,000 conversations, against the bare WebKitGTK
// reference of bench/framework, in the same run, alternating; and the initial JavaScript the page loads.
//
// usage: scripts/test-session node bench/frame/run.mjs [runs]
// Needs the test build (build/test, with the test seams that report the first frame and reach the
// stand-in). The stand-in of the maker's services answers at once.
import { execFileSync, spawn } from "node:child_process";
import {
  cpSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readdirSync,
  readFileSync,
  rmSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { brotliCompressSync, constants } from "node:zlib";
import { BIN, isolatedHome, startApp, until } from "../../e2e/lib/app.mjs";
import { startStandIn } from "../../e2e/lib/standin.mjs";

const ROOT = join(dirname(fileURLToPath(import.meta.url)), "../..");
const REF = join(ROOT, "build/bench/reference");
const CONVERSATIONS = 1000;
const runs = Number(process.argv[2] ?? 10);

function buildReference() {
  if (existsSync(REF)) return;
  mkdirSync(dirname(REF), { recursive: true });
  const flags = execFileSync(
    "pkg-config",
    ["--cflags", "--libs", "webkit2gtk-4.1", "gtk+-3.0"],
    { encoding: "utf8" },
  )
    .trim()
    .split(/\s+/);
  execFileSync(
    "g++",
    [
      "-O2",
      "-std=c++20",
      join(ROOT, "bench/framework/reference.cpp"),
      "-o",
      REF,
      ...flags,
    ],
    { stdio: "inherit" },
  );
}

// A signed-in user who has completed the welcome, with the conversations in the database. Local storage
// and the database are written by the program itself, under the driver.
async function primeHome(standIn) {
  const home = isolatedHome();
  const app = await startApp({
    env: standIn.env,
    home: { ...home, remove: () => {} },
  });
  await app.invoke("store_credential", {
    key: "CORVINA_API_KEY",
    value: "sk-bench-proxy",
  });
  await app.executeAsync(`
    const done = arguments[arguments.length - 1];
    const saved = JSON.parse(localStorage.getItem('kvx-settings') || '{"state":{},"version":5}');
    saved.state.welcomeCompleted = true;
    localStorage.setItem('kvx-settings', JSON.stringify(saved));
    done();`);
  await app.invoke("plugin:sql|load", { db: "sqlite:kvx.db" });
  await app.invoke("plugin:sql|execute", {
    db: "sqlite:kvx.db",
    query:
      "INSERT OR REPLACE INTO settings (key, value) VALUES ('USER_ID', 'bench-user')",
    values: [],
  });
  for (let i = 0; i < CONVERSATIONS; i++) {
    const at = new Date(Date.UTC(2026, 0, 1) + i * 3_600_000).toISOString();
    await app.invoke("plugin:sql|execute", {
      db: "sqlite:kvx.db",
      query:
        "INSERT OR REPLACE INTO conversations (id, title, created_at, updated_at, user_id) VALUES ($1, $2, $3, $3, $4)",
      values: [`bench-${i}`, `Conversation ${i + 1}`, at, "bench-user"],
    });
  }
  await app.execute("location.assign('/chat')");
  await until(
    async () =>
      await app
        .execute("return !!document.querySelector('[role=menubar]')")
        .catch(() => false),
    "the frame",
    20_000,
  );
  await app.close();
  return home;
}

function pssKiB(rootPid) {
  const children = new Map();
  for (const entry of readdirSync("/proc").filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch {
      // gone
    }
  }
  let total = 0;
  const todo = [rootPid];
  while (todo.length) {
    const pid = todo.pop();
    todo.push(...(children.get(pid) ?? []));
    try {
      const line = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8")
        .split("\n")
        .find((l) => l.startsWith("Pss:"));
      total += Number(line.split(/\s+/)[1]);
    } catch {
      // gone
    }
  }
  return total;
}

// Starts `binary`, waits for its "<marker> <ns>" line, optionally holds it for memory, and ends it.
function start(binary, marker, env, holdMs = 0) {
  return new Promise((resolve, reject) => {
    const t0 = process.hrtime.bigint();
    const child = spawn(binary, [], {
      env: { ...process.env, ...env, CORVINA_TEST_REPORT_READY: "1" },
      stdio: ["ignore", "ignore", "pipe"],
      detached: true,
    });
    let buffer = "";
    let done = false;
    const finish = (result) => {
      if (done) return;
      done = true;
      try {
        process.kill(-child.pid, "SIGKILL");
      } catch {
        // already gone
      }
      child.once("exit", () =>
        result instanceof Error ? reject(result) : resolve(result),
      );
    };
    const timer = setTimeout(
      () => finish(new Error(`${binary} never reported its first frame`)),
      30_000,
    );
    child.stderr.on("data", (d) => {
      buffer += d;
      const line = buffer.split("\n").find((l) => l.startsWith(`${marker} `));
      if (!line || done) return;
      clearTimeout(timer);
      const ms = Number(BigInt(line.split(" ")[1]) - t0) / 1e6;
      if (!holdMs) return finish({ ms });
      setTimeout(() => finish({ ms, pss: pssKiB(child.pid) }), holdMs);
    });
  });
}

function freshCopy(home) {
  const root = mkdtempSync(join(tmpdir(), "corvina-bench-"));
  cpSync(home.root, root, { recursive: true });
  const env = Object.fromEntries(
    Object.entries(home.env).map(([k, v]) => [k, v.replace(home.root, root)]),
  );
  return { env, remove: () => rmSync(root, { recursive: true, force: true }) };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

function initialScriptKiB() {
  const dist = join(ROOT, "ui/dist");
  const html = readFileSync(join(dist, "index.html"), "utf8");
  const entries = [
    ...html.matchAll(/(?:src|href)="\/(assets\/[^"]+\.js)"/g),
  ].map((m) => m[1]);
  let total = 0;
  for (const file of entries) {
    const bytes = readFileSync(join(dist, file));
    total += brotliCompressSync(bytes, {
      params: {
        [constants.BROTLI_PARAM_QUALITY]: 11,
        [constants.BROTLI_PARAM_LGWIN]: 22,
      },
    }).length;
  }
  return { files: entries, kib: total / 1024 };
}

buildReference();
const standIn = await startStandIn();
const home = await primeHome(standIn);
try {
  const appEnv = () => freshCopy(home);
  const refMs = [];
  const appMs = [];
  for (let i = 0; i < runs; i++) {
    refMs.push((await start(REF, "reference-ready", {})).ms);
    const copy = appEnv();
    appMs.push(
      (await start(BIN, "corvina-ready", { ...copy.env, ...standIn.env })).ms,
    );
    copy.remove();
  }
  const refMem = [];
  const appMem = [];
  for (let i = 0; i < 3; i++) {
    refMem.push((await start(REF, "reference-ready", {}, 10_000)).pss);
    const copy = appEnv();
    appMem.push(
      (
        await start(
          BIN,
          "corvina-ready",
          { ...copy.env, ...standIn.env },
          10_000,
        )
      ).pss,
    );
    copy.remove();
  }
  const a = median(appMs);
  const r = median(refMs);
  console.log(
    `start-up to the first frame after ready on /chat (signed in, ${CONVERSATIONS} conversations), median of ${runs}: corvina ${a.toFixed(0)} ms, reference ${r.toFixed(0)} ms, ratio ${(a / r).toFixed(2)} (target <= 1.25)`,
  );
  const am = median(appMem);
  const rm = median(refMem);
  console.log(
    `process tree PSS 10 s after start, median of 3: corvina ${(am / 1024).toFixed(1)} MiB, reference ${(rm / 1024).toFixed(1)} MiB, ratio ${(am / rm).toFixed(2)} (target <= 1.3)`,
  );
  const initial = initialScriptKiB();
  console.log(
    `initial JavaScript (${initial.files.join(", ")}), Brotli: ${initial.kib.toFixed(1)} KiB (target < 300 KB)`,
  );
} finally {
  home.remove();
  await standIn.close();
}
