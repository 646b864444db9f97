// The Vitest set-up of a benchmark that runs a test page of the web UI in Debian's Chromium, against
// the fake host (see ui/testing/pageHarness.ts). Each benchmark folder passes its own location.
import { fileURLToPath } from 'node:url';

const ui = fileURLToPath(new URL('../ui', import.meta.url));

export function pageBenchConfig(folderUrl) {
  const here = fileURLToPath(new URL('.', folderUrl));
  return {
    root: ui,
    server: { fs: { allow: [here, ui] } },
    test: {
      dir: here,
      include: ['**/*.bench.page.ts'],
      globalSetup: [`${ui}/testing/buildForPages.ts`],
      environment: 'node',
      testTimeout: 900_000,
      hookTimeout: 300_000,
      fileParallelism: false,
    },
  };
}
