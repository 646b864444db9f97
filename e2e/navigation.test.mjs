import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { startApp, until } from "./lib/app.mjs";

const READY =
  "return document.documentElement.hasAttribute('data-corvina-ready')";

// Every new page must get through its start-up (database, settings, first frame), however its first
// messages and the navigation's signals happen to be ordered on the host.
describe("pages opened one after another", () => {
  let app;
  before(async () => {
    app = await startApp();
  });
  after(() => app?.close());

  it("each page opened by a navigation finishes its start-up and gets its SQL answers", async () => {
    const routes = ["/", "/settings", "/help", "/"];
    for (let round = 0; round < 24; round++) {
      const route = routes[round % routes.length];
      // The old document is marked, so its own marker is not taken for the new page's.
      await app.execute("window.__e2eOld = true; return 1");
      // Half the loads come from the page itself, half from the driver, as users and tests do both.
      if (round % 2)
        await app.execute(
          `setTimeout(() => location.assign('corvina://localhost${route}')); return 1`,
        );
      else await app.navigate(`corvina://localhost${route}`);
      await until(
        () =>
          app
            .execute(`return !window.__e2eOld && ${READY.slice(7)}`)
            .catch(() => false),
        `start-up of load ${round} (${route})`,
        30_000,
      );
      // Every later call of the page is answered too (the driver's script limit is 30 s).
      const reply = await app
        .call("plugin:sql|select", {
          db: "sqlite:kvx.db",
          query: "SELECT 1 AS x",
          values: [],
        })
        .catch((error) => ({ failed: error.message.slice(0, 200) }));
      assert.deepEqual(reply, { ok: [{ x: 1 }] }, `load ${round} (${route})`);
    }
  });
});
