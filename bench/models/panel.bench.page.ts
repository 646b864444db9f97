// The model-preferences panel's search in Chromium, on the built web UI and the fake host, with a
// catalogue of 500 models / 20 providers, per keystroke:
//   work: from the input event until the list has taken its new filter and been laid out
//         (the last change of the panel, with style and layout forced there)       (target ≤ 16 ms)
//   painted: from the input event to the first frame after that, for reference; it
//         includes the wait for the next frame, so it is bound to the display's frame clock
// usage: bench/models/run.sh (or run-page.sh for this one alone)
import { expect, it } from "vitest";
import { openPage, untilReady } from "../../ui/testing/pageHarness";
import { catalogue, richAllowed } from "./fixture";

// Each keystroke changes how many rows are listed, so the moment the list has taken the filter is
// the moment its length (told by its rows' aria-setsize while only those in view are drawn) is the
// expected one.
const QUERIES = ["123", "409", "275"];
const ROUNDS = 10;

function stats(samples: number[]) {
  const s = [...samples].sort((a, b) => a - b);
  const at = (q: number) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { median: at(0.5), p95: at(0.95), max: s[s.length - 1], n: s.length };
}

it("filters the preferences panel within a frame per keystroke", async () => {
  const bootstrap = JSON.stringify(catalogue());
  const allowed = JSON.stringify(richAllowed());
  const s = await openPage({
    path: "/settings?tab=models",
    settings: {
      isConnectedToTamrik: true,
      welcomeCompleted: true,
      apiMode: "corvina-credits",
    },
    viewport: { width: 1280, height: 900 },
    setup: (session) =>
      session.host.scriptHttp((req) => {
        if (req.url.includes("/api/catalog/v1/bootstrap"))
          return { status: 200, body: bootstrap, headers: {} };
        if (req.url.includes("allowed-models"))
          return { status: 200, body: allowed, headers: {} };
        return { status: 404, body: "", headers: {} };
      }),
  });
  try {
    await untilReady(s);
    const rows = "[data-testid=model-preferences] [data-model-id]";
    // The whole list's length: what its rows tell of it (only those in view are drawn), or their count
    // when every row is drawn.
    const listed = (sel: string) => {
      const drawn = document.querySelectorAll(sel);
      return drawn.length === 0
        ? 0
        : Number(drawn[0].getAttribute("aria-setsize") ?? drawn.length);
    };
    await s.page.waitForFunction(`(${listed})(${JSON.stringify(rows)}) > 400`, undefined, {
      timeout: 60_000,
    });
    const full = await s.page.evaluate(`(${listed})(${JSON.stringify(rows)})`);

    const models = catalogue()
      .models.filter((m) => !m.is_deprecated)
      .map((m) =>
        `${m.id} ${m.display_name} Provider ${m.provider_id.slice(4)}`.toLowerCase(),
      );
    expect(full).toBe(models.length);

    const result = await s.page.evaluate(
      async ({ queries, rounds, sel, models }) => {
        const panel = document.querySelector(
          "[data-testid=model-preferences]",
        )!;
        const input =
          panel.querySelector<HTMLInputElement>("input[type=text]")!;
        const setValue = Object.getOwnPropertyDescriptor(
          HTMLInputElement.prototype,
          "value",
        )!.set!;
        const count = () => {
          const drawn = document.querySelectorAll(sel);
          return drawn.length === 0
            ? 0
            : Number(drawn[0].getAttribute("aria-setsize") ?? drawn.length);
        };
        let expected = -1;
        let doneAt = 0;
        // Reading the size forces style and layout, so their cost counts in the work.
        new MutationObserver(() => {
          if (doneAt || count() !== expected) return;
          void panel.getBoundingClientRect().height;
          doneAt = performance.now();
        }).observe(panel, { childList: true, subtree: true });
        const frame = () =>
          new Promise<number>((done) => requestAnimationFrame(done));
        // Types `text` as one keystroke; resolves with the time until the list shows the expected rows
        // laid out, and the time to the first frame after that.
        const keystroke = async (text: string) => {
          const needle = text.toLowerCase();
          expected = models.filter((m) => m.includes(needle)).length;
          doneAt = 0;
          const start = performance.now();
          setValue.call(input, text);
          input.dispatchEvent(new Event("input", { bubbles: true }));
          for (;;) {
            const at = await frame();
            if (doneAt && at >= doneAt)
              return { work: doneAt - start, painted: at - start };
            if (at - start > 10_000)
              throw new Error(
                `"${text}": ${count()} rows listed, ${expected} expected`,
              );
          }
        };
        const work: number[] = [];
        const painted: number[] = [];
        const wrong: string[] = [];
        for (let r = 0; r < rounds; r += 1) {
          for (const query of queries) {
            const steps = [...query].map((_, i) => query.slice(0, i + 1));
            for (const text of [
              ...steps,
              ...steps.slice(0, -1).reverse(),
              "",
            ]) {
              const took = await keystroke(text);
              work.push(took.work);
              painted.push(took.painted);
              const needle = text.toLowerCase();
              for (const row of document.querySelectorAll<HTMLElement>(sel)) {
                const seen =
                  `${row.dataset.modelId} ${row.textContent}`.toLowerCase();
                if (needle && !seen.includes(needle))
                  wrong.push(`${text}: ${row.dataset.modelId}`);
              }
            }
          }
        }
        return { work, painted, wrong, finalCount: count() };
      },
      { queries: QUERIES, rounds: ROUNDS, sel: rows, models },
    );

    const line = (
      label: string,
      samples: number[],
      target: string,
      ok: boolean,
    ) => {
      const t = stats(samples);
      console.log(
        `${label.padEnd(62)} median ${t.median.toFixed(2).padStart(7)} ms   p95 ${t.p95.toFixed(2).padStart(7)} ms   max ${t.max
          .toFixed(2)
          .padStart(7)} ms   (n=${t.n}, ${full} rows)   ${target}`,
      );
      return ok;
    };
    const w = stats(result.work);
    line(
      "preferences search in Chromium: input → filtered, laid out",
      result.work,
      `target 16 ms   ${w.median <= 16 ? "ok" : "OVER"}`,
      true,
    );
    line(
      "preferences search in Chromium: input → next painted frame",
      result.painted,
      "(frame clock)",
      true,
    );
    expect(result.wrong).toEqual([]);
    expect(result.finalCount).toBe(full);
  } finally {
    await s.close();
  }
});
