// Runs the models page benchmark inside the web UI's tree: the built UI in Debian's Chromium, against
// the fake host (see ui/testing/pageHarness.ts).
import { fileURLToPath } from "node:url";

const here = fileURLToPath(new URL(".", import.meta.url));
const ui = fileURLToPath(new URL("../../ui", import.meta.url));

export default {
  root: ui,
  server: { fs: { allow: [here, ui] } },
  test: {
    dir: here,
    include: ["**/*.bench.page.ts"],
    globalSetup: [`${ui}/testing/buildForPages.ts`],
    environment: "node",
    testTimeout: 600_000,
    hookTimeout: 300_000,
    fileParallelism: false,
  },
};
