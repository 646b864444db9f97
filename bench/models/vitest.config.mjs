// Runs the models benchmark inside the web UI's tree (its modules and packages) on the fake host.
import { fileURLToPath } from "node:url";

const here = fileURLToPath(new URL(".", import.meta.url));
const ui = fileURLToPath(new URL("../../ui", import.meta.url));

export default {
  root: ui,
  server: { fs: { allow: [here, ui] } },
  // This folder has no packages of its own: the UI's React and Testing Library serve it.
  resolve: {
    alias: [
      { find: /^react(\/.*)?$/, replacement: `${ui}/node_modules/react$1` },
      {
        find: /^@testing-library\/react$/,
        replacement: `${ui}/node_modules/@testing-library/react`,
      },
    ],
  },
  test: {
    globals: true,
    environment: "jsdom",
    dir: here,
    include: ["**/*.bench.ts", "**/*.bench.tsx"],
    testTimeout: 600_000,
  },
};
