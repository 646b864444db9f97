// Models figures on the fake host (every answer passed through JSON as over the real bridge):
//   bootstrap of 500 models / 20 providers: fetch + parse, usability of every model, picker sections,
//   and grouping of the rich list by provider                              (target ≤ 20 ms)
//   model-preferences search, per keystroke: the filter alone, and the filter with the panel's
//   redraw in jsdom (jsdom is far slower than the web view; shown for scale)  (target ≤ 16 ms)
// usage: bench/models/run.sh
import { act, fireEvent, render, screen } from "@testing-library/react";
import { vi } from "vitest";
import { catalogue, MODELS, PROVIDERS, richAllowed } from "./fixture";

const ROUNDS = 30;

function summary(label: string, samples: number[], target: number) {
  const sorted = [...samples].sort((a, b) => a - b);
  const median = sorted[Math.floor(sorted.length / 2)];
  const worst = sorted[sorted.length - 1];
  console.log(
    `${label.padEnd(62)} median ${median.toFixed(2).padStart(7)} ms   max ${worst.toFixed(2).padStart(7)} ms   target ${target} ms   ${median <= target ? "ok" : "OVER"}`,
  );
}

it("models figures", async () => {
  const { openTestWindow } = await import("../../ui/foundation/testWindow");
  const win = await openTestWindow();
  const body = JSON.stringify(catalogue());
  const rich = JSON.stringify(richAllowed());
  win.host.scriptHttp((req) => ({
    status: 200,
    body: req.url.includes("allowed-models") ? rich : body,
    headers: {},
  }));
  const catalog = await import("../../ui/models/catalogClient");
  const { modelFromCatalog } = await import("../../ui/models/modelStore");
  const { displayableModels } = await import("../../ui/models/usability");
  const { parseAllowedModels } = await import("../../ui/models/allowedModels");
  const { readRichAllowedModels, groupByProvider } =
    await import("../../ui/models/providersApi");
  const { pickerSections } = await import("../../ui/models/views/ModelPicker");
  const now = Date.now();
  const preferences = Array.from({ length: 100 }, (_, i) => ({
    modelId: `model-${i * 5}`,
    isHidden: i % 10 === 0,
    isFavorite: i % 7 === 0,
    sortOrder: i % 4 === 0 ? i : null,
    lastUsedUtc: new Date(now - i * 3_600_000).toISOString(),
  }));
  const allowed = parseAllowedModels({
    filtered_by: "plan",
    models: catalogue().models.map((m, i) => ({
      id: m.id,
      available_for_user: i % 11 !== 0,
      unavailable_reason: i % 11 === 0 ? "no_provider_key" : null,
    })),
  });
  const settings = {
    apiMode: "own-key",
    useProxy: false,
    providerKeys: Array.from({ length: 10 }, (_, p) => ({
      provider: `prov${p}`,
      active: true,
      key: "k",
    })),
    creditBalance: 5,
    creditBalanceKnown: true,
  };

  const samples: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    const start = performance.now();
    const data = (await catalog.refresh())!;
    const providers = new Map(data.providers.map((p) => [p.id, p]));
    const models = data.models.map((m) => modelFromCatalog(m, providers));
    const judged = displayableModels(models, preferences, allowed, settings);
    pickerSections(judged, preferences, now);
    groupByProvider(readRichAllowedModels(JSON.parse(rich)).models);
    samples.push(performance.now() - start);
  }
  summary(
    `bootstrap + usability + sections + grouping (${MODELS} / ${PROVIDERS})`,
    samples,
    20,
  );

  // The search box: each keystroke filters the whole list again.
  const { filterPreferenceModels, ModelPreferencesPanel } =
    await import("../../ui/models/views/ModelPreferencesPanel");
  const { useModelStore } = await import("../../ui/models/modelStore");
  const data = (await catalog.getCatalog())!;
  const providers = new Map(data.providers.map((p) => [p.id, p]));
  const models = data.models.map((m) => modelFromCatalog(m, providers));
  const typed = "model 4 sonnet";
  const filterSamples: number[] = [];
  for (let round = 0; round < ROUNDS; round++) {
    for (let i = 1; i <= typed.length; i++) {
      const start = performance.now();
      filterPreferenceModels(models, preferences, {
        apiMode: "corvina-credits",
        providerKeys: [],
        allowed,
        category: null,
        search: typed.slice(0, i),
        hideHidden: false,
      });
      filterSamples.push(performance.now() - start);
    }
  }
  summary("preferences search, filter per keystroke", filterSamples, 16);

  vi.useRealTimers();
  useModelStore.setState({ models, preferences });
  render(<ModelPreferencesPanel />);
  const box = screen.getByRole("textbox");
  const renderSamples: number[] = [];
  for (let round = 0; round < 3; round++) {
    for (let i = 1; i <= typed.length; i++) {
      const start = performance.now();
      act(() => {
        fireEvent.change(box, { target: { value: typed.slice(0, i) } });
      });
      renderSamples.push(performance.now() - start);
    }
    act(() => {
      fireEvent.change(box, { target: { value: "" } });
    });
  }
  summary(
    "preferences search, filter + redraw in jsdom per keystroke",
    renderSamples,
    16,
  );
  win.dispose();
});
