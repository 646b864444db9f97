// The chat screen's figures in Chromium on the fake host:
//   streaming: animation-frame gaps while a 20,000-token answer with code blocks and TeX grows at
//              200 tokens/s, in 16 ms store updates as the composer makes them      (target p99 ≤ 32 ms)
//   opening:   a 2,000-message conversation (≈400 characters each, one in ten with a code block),
//              from setting the messages to the next painted frame                    (target ≤ 150 ms)
// usage: bench/chat-views/run.sh
import { beforeAll, expect, inject, it } from "vitest";
import {
  openPage,
  untilReady,
  type PageSession,
} from "../../ui/testing/pageHarness";
import {
  buildChatScreenPage,
  CHAT_SCREEN_PAGE_PATH,
} from "../../ui/chat/testing/chatScreenPage";

const TOKENS = Number(process.env.KVX_BENCH_TOKENS ?? 20_000);
const RATE = Number(process.env.KVX_BENCH_RATE ?? 200);

beforeAll(() => buildChatScreenPage(inject("pageDist")), 300_000);

function stats(samples: number[]) {
  const s = [...samples].sort((a, b) => a - b);
  const at = (q: number) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { median: at(0.5), p99: at(0.99), max: s[s.length - 1], n: s.length };
}

const line = (label: string, value: string, target: string, ok: boolean) =>
  console.log(
    `${label.padEnd(50)} ${value.padEnd(44)} target ${target.padEnd(10)} ${ok ? "ok" : "OVER"}`,
  );

async function openScreen(): Promise<PageSession> {
  const s = await openPage({
    path: CHAT_SCREEN_PAGE_PATH,
    viewport: { width: 1280, height: 800 },
  });
  await untilReady(s);
  await s.page.getByTestId("chat-view").waitFor();
  return s;
}

it("streams a long answer at the frame rate", async () => {
  const s = await openScreen();
  try {
    const gaps = await s.page.evaluate(
      async ({ tokens, rate }) => {
        type Store = {
          getState(): {
            setMessages(m: object[]): void;
            updateMessageContent(id: string, piece: string): void;
          };
        };
        const store = (
          window as unknown as { __chatTest: { useChatStore: Store } }
        ).__chatTest.useChatStore;
        const base = {
          convId: "c",
          ts: new Date().toISOString(),
          tokensSaved: 0,
          recallCount: 0,
        };
        store.getState().setMessages([
          {
            ...base,
            id: "q",
            role: "user",
            content: "Explain with code and maths.",
          },
          { ...base, id: "a", role: "assistant", content: "" },
        ]);
        // About four characters a token: prose, a formula, a code block, repeated.
        const unit = [
          "The integral $$\\int_0^1 x^2\\,dx = \\frac{1}{3}$$ and inline \\(a^2+b^2=c^2\\) hold. ",
          "**Note** this line.\n## Step\n```python\nfor i in range(10):\n    print(i * i)\n```\n",
          "More prose to read between the blocks, as answers have. ",
        ].join("");
        let text = "";
        while (text.length < tokens * 4) text += unit;
        const perTick = Math.max(1, Math.round((rate * 4 * 16) / 1000));
        const frameGaps: number[] = [];
        let last = performance.now();
        let running = true;
        const frame = (t: number) => {
          frameGaps.push(t - last);
          last = t;
          if (running) requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
        let at = 0;
        await new Promise<void>((done) => {
          const timer = setInterval(() => {
            store
              .getState()
              .updateMessageContent("a", text.slice(at, at + perTick));
            at += perTick;
            if (at >= text.length) {
              clearInterval(timer);
              done();
            }
          }, 16);
        });
        running = false;
        return frameGaps.slice(5);
      },
      { tokens: TOKENS, rate: RATE },
    );
    const g = stats(gaps);
    line(
      `stream ${TOKENS} tokens at ${RATE}/s: frame gaps`,
      `median ${g.median.toFixed(1)} ms, p99 ${g.p99.toFixed(1)} ms, max ${g.max.toFixed(1)} ms (n=${g.n})`,
      "≤ 32 ms",
      g.p99 <= 32,
    );
    expect(g.n).toBeGreaterThan(0);
  } finally {
    await s.close();
  }
});

it("opens a 2,000-message conversation", async () => {
  const s = await openScreen();
  try {
    const times: number[] = [];
    for (let round = 0; round < 5; round += 1) {
      times.push(
        await s.page.evaluate(async (r) => {
          type Store = { getState(): { setMessages(m: object[]): void } };
          const store = (
            window as unknown as { __chatTest: { useChatStore: Store } }
          ).__chatTest.useChatStore;
          store.getState().setMessages([]);
          await new Promise((done) =>
            requestAnimationFrame(() => requestAnimationFrame(done)),
          );
          const prose =
            "Lorem ipsum dolor sit amet, consectetur adipiscing elit. ".repeat(
              7,
            );
          const messages = Array.from({ length: 2_000 }, (_, i) => ({
            id: `r${r}m${i}`,
            convId: "c",
            role: i % 2 ? "assistant" : "user",
            content:
              i % 10 === 0
                ? `${prose.slice(0, 300)}\n\`\`\`js\nconst x = ${i};\n\`\`\`\n`
                : prose.slice(0, 400),
            ts: new Date(2026, 0, 1, 0, 0, i).toISOString(),
            tokensSaved: 0,
            recallCount: 0,
          }));
          const start = performance.now();
          store.getState().setMessages(messages);
          await new Promise((done) =>
            requestAnimationFrame(() => setTimeout(done, 0)),
          );
          return performance.now() - start;
        }, round),
      );
    }
    const o = stats(times);
    line(
      "open 2,000 messages: set → painted frame",
      `median ${o.median.toFixed(1)} ms, max ${o.max.toFixed(1)} ms (n=${o.n})`,
      "≤ 150 ms",
      o.median <= 150,
    );
  } finally {
    await s.close();
  }
});
