// Foundation figures through the fake host (SQLite via better-sqlite3, every call and answer
// passed through JSON as over the real bridge):
//   loadConversations over 10,000 conversations / 200,000 messages   (target ≤ 50 ms)
//   loadMessages of a 2,000-message conversation                     (target ≤ 20 ms)
//   drainOutbox over 1,000 due rows against a local HTTP server      (target ≤ 2 s)
// usage: bench/foundation/run.sh
import { Agent, createServer, request, type Server } from "node:http";
import { copyFileSync } from "node:fs";
import type { AddressInfo } from "node:net";
import { join } from "node:path";

const USER = "bench-user";
const CONVERSATIONS = 10_000;
const MESSAGES = 200_000;
const BIG = 2_000;
const OUTBOX_ROWS = 1_000;

function summary(label: string, samples: number[], target: number) {
  const sorted = [...samples].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  const worst = sorted[sorted.length - 1];
  console.log(
    `${label.padEnd(58)} median ${median.toFixed(1).padStart(7)} ms   max ${worst.toFixed(1).padStart(7)} ms   target ${target} ms   ${median <= target ? "ok" : "OVER"}`,
  );
}

async function time(fn: () => Promise<unknown>): Promise<number> {
  const start = performance.now();
  await fn();
  return performance.now() - start;
}

it("foundation figures", async () => {
  const { openTestWindow, setUserId } =
    await import("../../ui/foundation/testWindow");
  const win = await openTestWindow();
  (await import("../../ui/foundation/ports")).installAccessToken(
    async () => "bench-token",
  );
  const { getDb } = await import("../../ui/foundation/db");
  await getDb();
  setUserId(win.sql, USER);
  const conn = win.sql.connection();

  // ---- data: 10,000 conversations, 200,000 messages, one conversation holding 2,000 of them ----
  const fill = conn.transaction(() => {
    const conv = conn.prepare(
      "INSERT INTO conversations (id, title, created_at, updated_at, auto_titled, user_id) VALUES (?, ?, ?, ?, 1, ?)",
    );
    const msg = conn.prepare(
      `INSERT INTO messages (id, conv_id, role, content, tokens_saved, recall_count, compression_ratio, original_tokens,
        compressed_tokens, cost_with_corvina, cost_without_corvina, customer_charge, model_used, recall_keywords, qvs_data,
        mode, first_turn, ts, user_id) VALUES (?, ?, ?, ?, 12, 1, 0.4, 900, 300, 0.01, 0.03, 0.012, 'gpt-4o', '["a","b"]',
        '{"score":0.9}', 'normal', 0, ?, ?)`,
    );
    const base = Date.UTC(2025, 0, 1);
    for (let c = 0; c < CONVERSATIONS; c++) {
      const stamp = new Date(base + c * 60_000).toISOString();
      conv.run(`conv-${c}`, `Conversation number ${c}`, stamp, stamp, USER);
    }
    const content =
      "Lorem ipsum dolor sit amet, consectetur adipiscing elit. ".repeat(4);
    for (let m = 0; m < MESSAGES; m++) {
      const c = m < BIG ? 0 : 1 + ((m - BIG) % (CONVERSATIONS - 1));
      msg.run(
        `msg-${m}`,
        `conv-${c}`,
        m % 2 ? "assistant" : "user",
        content,
        new Date(base + m * 1000).toISOString(),
        USER,
      );
    }
  });
  fill();

  const { loadConversations, loadMessages } =
    await import("../../ui/foundation/persistence");
  expect(await loadConversations()).toHaveLength(CONVERSATIONS);
  expect(await loadMessages("conv-0")).toHaveLength(BIG);
  const runs = 15;
  const convSamples: number[] = [];
  for (let i = 0; i < runs; i++)
    convSamples.push(await time(loadConversations));
  // The SQLite fetch alone, without the bridge or the row mapping, to tell the two apart.
  const rawQuery = conn.prepare(
    "SELECT * FROM messages WHERE conv_id = $1 AND user_id = $2 ORDER BY ts ASC",
  );
  const rawSamples: number[] = [];
  for (let i = 0; i < runs; i++)
    rawSamples.push(
      await time(async () => rawQuery.all({ 1: "conv-0", 2: USER })),
    );
  const msgSamples: number[] = [];
  for (let i = 0; i < runs; i++)
    msgSamples.push(await time(() => loadMessages("conv-0")));

  // The same file, for the run through the real program (real-host.mjs).
  const out = process.env.KVX_BENCH_DB_OUT;
  if (out) {
    conn.pragma("wal_checkpoint(TRUNCATE)");
    copyFileSync(join(win.dir, "kvx.db"), out);
  }

  // ---- outbox: 1,000 due rows sent to a local server through the scripted http_request ----
  let served = 0;
  const server: Server = createServer((req, res) => {
    req.resume();
    req.on("end", () => {
      served++;
      res.writeHead(200, { "content-type": "application/json" });
      res.end("{}");
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const port = (server.address() as AddressInfo).port;
  const { useSettingsStore } =
    await import("../../ui/foundation/settingsStore");
  useSettingsStore.setState({ authUrl: `http://127.0.0.1:${port}/api/auth` });
  const keepAlive = new Agent({ keepAlive: true });
  win.host.scriptHttp(
    (req) =>
      new Promise((resolve, reject) => {
        const out = request(
          req.url,
          { method: req.method, headers: req.headers, agent: keepAlive },
          (res) => {
            let body = "";
            res.setEncoding("utf8");
            res.on("data", (chunk) => (body += chunk));
            res.on("end", () =>
              resolve({ status: res.statusCode ?? 0, body, headers: {} }),
            );
          },
        );
        out.on("error", (e) => reject(e.message));
        out.end(req.body ?? undefined);
      }),
  );
  const { drainOutbox } = await import("../../ui/foundation/outbox");
  const drainSamples: number[] = [];
  for (let round = 0; round < 3; round++) {
    const insert = conn.prepare(
      "INSERT INTO outbox (id, endpoint, method, body, headers, created_at, attempts, next_retry_at, kind, dedupe_key, user_id) VALUES (?, '/api/ai/conversations', 'POST', ?, '{}', ?, 0, ?, 'ai-conv-create', NULL, ?)",
    );
    conn.transaction(() => {
      const base = Date.now() - 3_600_000;
      for (let i = 0; i < OUTBOX_ROWS; i++) {
        const stamp = new Date(base + i).toISOString();
        insert.run(
          `row-${round}-${i}`,
          JSON.stringify({ id: `c${i}`, title: "x" }),
          stamp,
          stamp,
          USER,
        );
      }
    })();
    drainSamples.push(await time(drainOutbox));
    expect(
      (conn.prepare("SELECT COUNT(*) as n FROM outbox").get() as { n: number })
        .n,
    ).toBe(0);
  }
  expect(served).toBe(3 * OUTBOX_ROWS);
  server.close();
  keepAlive.destroy();

  const { loadavg } = await import("node:os");
  console.log(
    `\nThrough the fake host (better-sqlite3 in-process, JSON round trip per call); load average ${loadavg()[0].toFixed(1)}:`,
  );
  summary(
    `loadConversations (${CONVERSATIONS} conversations, ${MESSAGES} messages)`,
    convSamples,
    50,
  );
  summary(`loadMessages (${BIG} messages)`, msgSamples, 20);
  summary(`  of which the SQLite fetch alone (better-sqlite3)`, rawSamples, 20);
  summary(
    `drainOutbox (${OUTBOX_ROWS} due rows, local HTTP server)`,
    drainSamples,
    2000,
  );
  win.dispose();
});
