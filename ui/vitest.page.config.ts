// Page tests: the built UI in Debian's Chromium through playwright-core (see testing/pageHarness.ts).
import { defineConfig } from 'vitest/config';

export default defineConfig({
  test: {
    include: ['**/*.page.test.ts'],
    exclude: ['node_modules/**', 'dist/**'],
    globalSetup: ['testing/buildForPages.ts'],
    environment: 'node',
    testTimeout: 60_000,
    hookTimeout: 120_000,
    fileParallelism: false,
    // A real browser on a busy machine can take seconds to get somewhere; polls wait for state, not
    // for a fixed second.
    expect: { poll: { timeout: 15_000 } },
  },
});
