import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { enterFrame, openAfterWelcome, startApp, until } from "./lib/app.mjs";
import { startStandIn } from "./lib/standin.mjs";

// The models screens in the real program, against the stand-in of the maker's services.
let standIn;

before(async () => {
  standIn = await startStandIn();
});
after(async () => {
  await standIn?.close();
});

// A window signed in to the stand-in's account that has finished its welcome, showing `path`, in
// English (the language follows the account's profile); `home` reuses the per-user folders of an
// earlier run of the program.
async function signedIn(path, { home, extraState = {} } = {}) {
  await standIn.account({ preferredCulture: "en-US" });
  const app = await startApp({ env: standIn.env, ...(home ? { home } : {}) });
  await standIn.signInApp(app);
  await openAfterWelcome(app, path, { extraState });
  return app;
}

// Clicks the enabled button named `label` (its text or its accessible name) inside `scope`, once
// it is there.
const press = (app, label, scope = "body") =>
  until(
    () =>
      app.execute(
        `const b = [...document.querySelectorAll(arguments[1] + ' button')].find((x) =>
           (x.getAttribute('aria-label') ?? x.textContent.trim()) === arguments[0] && !x.disabled);
         if (!b) return false;
         b.click();
         return true;`,
        [label, scope],
      ),
    `the button ${label}`,
    30_000,
  );

const pageText = (app) => app.execute("return document.body.innerText");

// What the program wrote to the account after log entry `mark`: every request that changes
// something, on the account's host.
const accountWrites = async (mark) =>
  (await standIn.log(mark)).filter(
    (e) =>
      e.seq > mark &&
      e.host === "tamrik.no" &&
      e.method !== "GET" &&
      e.path.startsWith("/api/"),
  );
const lastSeq = async () => (await standIn.log()).at(-1)?.seq ?? 0;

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

  it("keeps a starred model among the favourites across a restart of the program", async () => {
    await standIn.reset();
    let app = await signedIn("/settings?tab=models");
    const home = app.home;
    try {
      await until(
        async () => (await listedModels(app)).length > 0,
        "the catalogue's models",
        30_000,
      );
      const starred = (await listedModels(app)).at(-1);
      await press(
        app,
        "Add to favorites",
        `[data-testid=model-preferences] [data-model-id="${starred}"]`,
      );
      await until(
        () =>
          standIn.state.account.modelPreferences.get(starred)?.is_favorite ===
          true,
        "the star on the account",
        30_000,
      );

      await app.close({ keepHome: true });
      // Signed in and welcomed, the program starts on the chat screen by itself.
      app = await startApp({ env: standIn.env, home });
      await until(
        () =>
          app.execute(
            "return document.documentElement.hasAttribute('data-corvina-ready') && location.pathname === '/chat'",
          ),
        "the chat screen after the restart",
        30_000,
      );
      await until(
        () =>
          app.execute(
            `const b = document.querySelector('[data-testid=model-picker] > button[aria-haspopup]');
             if (!b || b.disabled) return false;
             if (b.getAttribute('aria-expanded') !== 'true') b.click();
             return true;`,
          ),
        "the model picker",
        30_000,
      );
      const favourites = () =>
        app.execute(
          `const group = document.querySelector('[data-testid=model-picker] [role=group][aria-label=Favorites]');
           return group ? [...group.querySelectorAll('[data-model-id]')].map((e) => e.dataset.modelId) : null;`,
        );
      await until(
        async () => (await favourites())?.includes(starred),
        "the starred model among the favourites",
        30_000,
      );
      assert.deepEqual(await favourites(), [starred]);
    } finally {
      await standIn.signOutApp(app);
      await app.close();
    }
  });

  it('sends "Enable Corvina Proxy" to the account', async () => {
    await standIn.reset();
    await standIn.account({ apiMode: "own-key", useProxy: false });
    const app = await signedIn("/chat", {
      extraState: { apiMode: "own-key", useProxy: false },
    });
    try {
      await until(
        async () =>
          (await pageText(app)).includes("Enable Corvina Proxy to save"),
        "the direct-mode notice",
        30_000,
      );
      const mark = await lastSeq();
      await press(app, "Enable Corvina Proxy to save");
      await until(
        () => standIn.state.account.apiMode === "corvina-credits",
        "the proxy mode on the account",
        30_000,
      );
      await until(
        async () =>
          !(await pageText(app)).includes("Enable Corvina Proxy to save"),
        "the notice to go",
      );
      const writes = (await accountWrites(mark)).filter(
        (e) => e.path === "/api/me/api-settings",
      );
      assert.equal(writes.length, 1);
      assert.equal(writes[0].method, "PUT");
      assert.equal(writes[0].body.apiMode, "corvina-credits");
    } finally {
      await standIn.signOutApp(app);
      await app.close();
    }
  });

  it("adds, tests, switches off and removes an own key with one account write each", async () => {
    await standIn.reset();
    const app = await signedIn("/my-api-keys");
    const row = "[data-testid=my-api-keys] tr[data-provider=openai]";
    const hasRow = () =>
      app.execute("return !!document.querySelector(arguments[0])", [row]);
    // Runs `step`, waits until `done` holds, then gives the screen time to reload its lists and
    // answers the account writes made meanwhile.
    const writesOf = async (step, done, what) => {
      const mark = await lastSeq();
      await step();
      await until(done, what, 30_000);
      await until(
        async () =>
          (await standIn.log(mark)).some(
            (e) => e.method === "GET" && e.path === "/api/me/provider-keys",
          ),
        `the list read again after ${what}`,
        30_000,
      );
      await new Promise((resolve) => setTimeout(resolve, 1_000));
      return (await accountWrites(mark)).map(
        (e) => `${e.method} ${e.path.split("?")[0]}`,
      );
    };
    try {
      await until(
        () =>
          app.execute(
            "return !!document.querySelector('[data-testid=my-api-keys] input[aria-label=\"API key\"]')",
          ),
        "the keys screen",
        30_000,
      );
      const added = await writesOf(
        async () => {
          await app.execute(
            `const field = document.querySelector('[data-testid=my-api-keys] input[aria-label="API key"]');
             Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(field, arguments[0]);
             field.dispatchEvent(new Event('input', { bubbles: true }));`,
            ["sk-e2e-0123456789abcdefghijklmnop"],
          );
          await press(app, "Save key", "[data-testid=my-api-keys]");
        },
        hasRow,
        "the new key",
      );
      assert.deepEqual(added, ["POST /api/me/provider-keys"]);
      assert.equal(
        standIn.state.account.providerKeys.get("openai")?.active,
        true,
      );

      const tested = await writesOf(
        () => press(app, "Test key", row),
        async () => (await pageText(app)).includes("Key works."),
        "the key test",
      );
      assert.deepEqual(tested, ["POST /api/me/provider-keys/openai/test"]);

      const switched = await writesOf(
        () => press(app, "Deactivate", row),
        () =>
          app.execute(
            "const r = document.querySelector(arguments[0]); return !!r && r.innerText.includes('Inactive')",
            [row],
          ),
        "the key switched off",
      );
      assert.deepEqual(switched, ["PUT /api/me/provider-keys/openai"]);
      assert.equal(
        standIn.state.account.providerKeys.get("openai")?.active,
        false,
      );

      const removed = await writesOf(
        async () => {
          // The confirm box holds the script that clicks, so the click is made after it returned.
          await until(
            () =>
              app.execute(
                `const b = document.querySelector(arguments[0] + ' button[aria-label="Delete"]');
                 if (!b || b.disabled) return false;
                 setTimeout(() => b.click(), 250);
                 return true;`,
                [row],
              ),
            "the delete button",
            30_000,
          );
          const question = await until(
            () => app.alertText().catch(() => null),
            "the confirm box",
            30_000,
          );
          assert.match(question, /OpenAI/);
          await app.acceptAlert();
        },
        async () => !(await hasRow()),
        "the key removed",
      );
      assert.deepEqual(removed, ["DELETE /api/me/provider-keys/openai"]);
      assert.equal(standIn.state.account.providerKeys.has("openai"), false);
    } finally {
      await standIn.signOutApp(app);
      await app.close();
    }
  });
});
