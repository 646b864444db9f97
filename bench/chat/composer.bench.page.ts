// The composer's figures in Chromium on the fake host. Host events are raised inside the page through
// the same DOM events the program's relay uses, so no test round trip sits in the measured path.
//   piece latency: a chunk event's arrival → its first character in the page        (target median ≤ 40 ms, p99 ≤ 80 ms)
//   responsiveness: largest gap between 5 ms heartbeats while 20,000 tokens stream
//                   at 200 tokens/s (KVX_BENCH_TOKENS, KVX_BENCH_RATE to change)   (target < 50 ms)
//   send cost: Enter → the stream request leaving, 2,000 messages vs none           (target ≤ 25 ms more)
// usage: bench/chat/run.sh
import { cpus, loadavg } from 'node:os';
import { beforeAll, expect, inject, it } from 'vitest';
import { openPage, untilReady, type PageSession } from '../../ui/testing/pageHarness';
import { buildComposerPage, COMPOSER_PAGE_PATH } from '../../ui/chat/testing/composerPage';

const TOKENS = Number(process.env.KVX_BENCH_TOKENS ?? 20_000);
const RATE = Number(process.env.KVX_BENCH_RATE ?? 200);

beforeAll(() => buildComposerPage(inject('pageDist')), 300_000);

const navigatorCores = () => cpus().length;

function stats(samples: number[]) {
  const s = [...samples].sort((a, b) => a - b);
  const at = (q: number) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { median: at(0.5), p99: at(0.99), max: s[s.length - 1], n: s.length };
}

const line = (label: string, value: string, target: string, ok: boolean) =>
  console.log(`${label.padEnd(62)} ${value.padEnd(40)} target ${target.padEnd(10)} ${ok ? 'ok' : 'OVER'}`);

async function openComposer(): Promise<PageSession> {
  const s = await openPage({ path: COMPOSER_PAGE_PATH });
  await untilReady(s);
  s.sql.connection().prepare("INSERT OR REPLACE INTO settings (key, value) VALUES ('USER_ID', 'bench')").run();
  s.host.handle('abort_chat_stream', () => null);
  await s.page.evaluate(() => {
    const w = window as unknown as {
      __chatTest: { useSettingsStore: { setState(v: object): void } };
    };
    w.__chatTest.useSettingsStore.setState({
      apiMode: 'corvina-credits',
      corvinaApiKey: 'kvx_bench',
      corvinaEndpoint: 'https://api.tamrik.no',
    });
    // The in-page stand-in for the host's relay of stream events, and the probes.
    const raise = (event: string, payload: unknown) =>
      document.dispatchEvent(
        new CustomEvent('corvina:ipc-message', {
          detail: JSON.stringify([{ event, payload }]),
        }),
      );
    const chunk = (text: string) => JSON.stringify({ choices: [{ delta: { content: text } }] });
    const bench = {
      raise,
      chunk,
      requestLeftAt: 0,
      sentAt: 0,
    };
    document.addEventListener(
      'corvina:ipc',
      (e) => {
        if ((e as CustomEvent<string>).detail.includes('"stream_chat_request"'))
          bench.requestLeftAt = performance.now();
      },
      true,
    );
    Object.assign(window, { __bench: bench });
  });
  return s;
}

async function sendAndWait(s: PageSession, text: string, play: string) {
  // `play` runs in the page once the request has left; it must end with a done event.
  s.host.handle('stream_chat_request', async () => {
    await s.page.evaluate(play);
    return null;
  });
  const box = s.page.getByRole('textbox');
  await box.fill(text);
  await box.press('Enter');
  await s.page.getByRole('button', { name: 'Send' }).waitFor({ timeout: 600_000 });
}

it('composer figures', async () => {
  const s = await openComposer();
  console.log(
    `Composer in Chromium on the fake host; load average ${loadavg()[0].toFixed(1)} on ${navigatorCores()} cores`,
  );
  try {
    // --- piece latency ---
    const latencies = (await (async () => {
      await sendAndWait(
        s,
        'latency',
        `(async () => {
          const b = window.__bench;
          const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
          const li = () => [...document.querySelectorAll('[data-testid="msg-assistant"]')].at(-1);
          const out = [];
          for (let i = 0; i < 200; i++) {
            const before = li() ? li().textContent.length : 0;
            const seen = new Promise((resolve) => {
              const check = () => { if (li() && li().textContent.length > before) { resolve(performance.now()); return true; } return false; };
              const mo = new MutationObserver(() => { if (check()) mo.disconnect(); });
              mo.observe(document.body, { subtree: true, childList: true, characterData: true });
            });
            const t0 = performance.now();
            b.raise('chat-stream-chunk', b.chunk('ab '));
            out.push((await seen) - t0);
            await sleep(40);
          }
          window.__latencies = out;
          b.raise('chat-stream-done', '');
        })()`,
      );
      return s.page.evaluate(() => (window as unknown as { __latencies: number[] }).__latencies);
    })()) as number[];
    const lat = stats(latencies);
    line(
      'piece arrival → first character on screen (200 pieces)',
      `median ${lat.median.toFixed(1)} ms, p99 ${lat.p99.toFixed(1)} ms`,
      '40 / 80 ms',
      lat.median <= 40 && lat.p99 <= 80,
    );

    // --- responsiveness while a long answer streams, beside the idle page's own ---
    const idleGap = await s.page.evaluate(
      () =>
        new Promise<number>((resolve) => {
          let max = 0;
          let last = performance.now();
          const end = last + 10_000;
          const beat = () => {
            const now = performance.now();
            max = Math.max(max, now - last);
            last = now;
            if (now < end) setTimeout(beat, 5);
            else resolve(max);
          };
          setTimeout(beat, 5);
        }),
    );
    line('  for comparison: largest heartbeat gap of the idle page, 10 s', `${idleGap.toFixed(1)} ms`, '—', true);
    await sendAndWait(
      s,
      'long answer',
      `(async () => {
        const b = window.__bench;
        let maxGap = 0, last = performance.now(), beating = true;
        const beat = () => { const now = performance.now(); maxGap = Math.max(maxGap, now - last); last = now; if (beating) setTimeout(beat, 5); };
        setTimeout(beat, 5);
        const perTick = ${RATE} / 20;
        let sent = 0;
        await new Promise((resolve) => {
          const timer = setInterval(() => {
            for (let i = 0; i < perTick && sent < ${TOKENS}; i++, sent++) b.raise('chat-stream-chunk', b.chunk('word '));
            if (sent >= ${TOKENS}) { clearInterval(timer); resolve(); }
          }, 50);
        });
        b.raise('chat-stream-done', '');
        // Keep beating until the typewriter has revealed the rest.
        await new Promise((r) => setTimeout(r, 1500));
        beating = false;
        window.__maxGap = maxGap;
      })()`,
    );
    await s.page.waitForFunction(() => (window as unknown as { __maxGap?: number }).__maxGap !== undefined, null, {
      timeout: 60_000,
    });
    const maxGap = await s.page.evaluate(() => (window as unknown as { __maxGap: number }).__maxGap);
    line(`largest heartbeat gap, ${TOKENS} tokens at ${RATE}/s`, `${maxGap.toFixed(1)} ms`, '< 50 ms', maxGap < 50);
    const late = await s.page.evaluate(() => {
      const b = (
        window as unknown as {
          __bench: {
            raise(e: string, p: unknown): void;
            chunk(t: string): string;
          };
        }
      ).__bench;
      const li = [...document.querySelectorAll('[data-testid="msg-assistant"]')].at(-1)!;
      const before = li.textContent;
      b.raise('chat-stream-chunk', b.chunk('late'));
      return new Promise<boolean>((r) => setTimeout(() => r(li.textContent === before), 200));
    });
    line('no listener left after the stream (a late piece changes nothing)', String(late), 'true', late);

    // --- send cost with 2,000 messages ---
    const sendCost = async (held: number) => {
      const samples: number[] = [];
      for (let run = 0; run < 11; run++) {
        await s.page.evaluate((count) => {
          const w = window as unknown as {
            __chatTest: {
              useChatStore: {
                getState(): {
                  addConversation(c: object): void;
                  setActiveConversation(id: string, o: object): void;
                  setMessages(m: object[]): void;
                };
              };
            };
          };
          const store = w.__chatTest.useChatStore.getState();
          const id = crypto.randomUUID();
          store.addConversation({
            id,
            title: 'bench',
            createdAt: 'x',
            updatedAt: 'x',
          });
          store.setActiveConversation(id, { skipLoad: true });
          const text = 'x'.repeat(200);
          store.setMessages(
            Array.from({ length: count }, (_, i) => ({
              id: `${id}-${i}`,
              convId: id,
              role: i % 2 ? 'assistant' : 'user',
              content: text,
              ts: String(i),
              tokensSaved: 0,
              recallCount: 0,
            })),
          );
        }, held);
        const box = s.page.getByRole('textbox');
        await box.fill('How much does it cost?');
        s.host.handle('stream_chat_request', async () => {
          await s.page.evaluate(() =>
            (
              window as unknown as {
                __bench: { raise(e: string, p: unknown): void };
              }
            ).__bench.raise('chat-stream-done', ''),
          );
          return null;
        });
        await box.evaluate((el) => {
          (window as unknown as { __bench: { sentAt: number } }).__bench.sentAt = performance.now();
          el.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
        });
        await s.page.getByRole('button', { name: 'Send' }).waitFor();
        samples.push(
          await s.page.evaluate(() => {
            const b = (
              window as unknown as {
                __bench: { sentAt: number; requestLeftAt: number };
              }
            ).__bench;
            return b.requestLeftAt - b.sentAt;
          }),
        );
      }
      return stats(samples.slice(1));
    };
    const empty = await sendCost(0);
    const full = await sendCost(2000);
    const extra = full.median - empty.median;
    line('send → request leaves, empty conversation', `median ${empty.median.toFixed(1)} ms`, '—', true);
    line(
      'send → request leaves, 2,000 messages of 200 characters',
      `median ${full.median.toFixed(1)} ms (+${extra.toFixed(1)} ms)`,
      '≤ +25 ms',
      extra <= 25,
    );
    expect(latencies.length).toBe(200);
  } finally {
    await s.close();
  }
});
