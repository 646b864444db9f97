import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { startApp, until } from "./lib/app.mjs";
import { startStandIn } from "./lib/standin.mjs";

// The models screens in the real program, against the stand-in of the maker's services.
let standIn;

before(async () => {
  standIn = await startStandIn();
});
after(async () => {
  await standIn?.close();
});

// Signs the window in as far as the frame is concerned: a stored proxy key and a completed welcome.
async function enterFrame(app, path) {
  await app.invoke("store_credential", {
    key: "CORVINA_API_KEY",
    value: "sk-e2e-proxy",
  });
  await app.execute(
    `const saved = JSON.parse(localStorage.getItem('kvx-settings') || '{"state":{},"version":5}');
    saved.state.welcomeCompleted = true;
    localStorage.setItem('kvx-settings', JSON.stringify(saved));
    location.assign(arguments[0]);`,
    [path],
  );
  await until(
    async () =>
      await app
        .execute("return !!document.querySelector('[role=menubar]')")
        .catch(() => false),
    "the frame",
  );
}

const listedModels = (app) =>
  app.execute(
    "return [...document.querySelectorAll('[data-testid=model-preferences] [data-model-id]')].map((e) => e.dataset.modelId)",
  );

describe("models", () => {
  it("lists the catalogue's models and reloads them when the catalogue version changes", async () => {
    const app = await startApp({ env: standIn.env });
    try {
      await enterFrame(app, "/settings?tab=models");
      const offered = standIn.state.catalog.models
        .filter((m) => !m.is_deprecated)
        .map((m) => m.id);
      await until(
        async () => (await listedModels(app)).length === offered.length,
        "the catalogue's models",
      );
      assert.deepEqual(
        [...(await listedModels(app))].sort(),
        [...offered].sort(),
      );

      const entries = await standIn.log();
      const mark = entries.at(-1).seq;
      await standIn.catalog({ version: standIn.state.catalogVersion + 1 });
      await until(
        async () =>
          (await standIn.log(mark)).some(
            (e) =>
              e.seq > mark &&
              e.method === "GET" &&
              e.path === "/api/catalog/v1/bootstrap",
          ),
        "a new catalogue fetch after the version bump",
        35_000,
      );
    } finally {
      await app.close();
    }
  });

  it("forwards the settings tab api-mode to the providers screen", async () => {
    const app = await startApp({ env: standIn.env });
    try {
      await enterFrame(app, "/settings?tab=api-mode");
      await until(
        async () => new URL(await app.url()).pathname === "/settings/providers",
        "the providers route",
      );
      await until(
        async () =>
          await app.execute(
            "return !!document.querySelector('[data-testid=providers-view]')",
          ),
        "the providers screen",
      );
    } finally {
      await app.close();
    }
  });
});
