import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import tailwindcss from '@tailwindcss/vite';

export default defineConfig({
  root: import.meta.dirname,
  plugins: [react(), tailwindcss()],
  clearScreen: false,
  server: { port: 1420, strictPort: true, fs: { allow: ['..'] } },
  build: {
    target: 'safari16',
    outDir: 'dist',
    assetsDir: 'assets',
    // Every file is embedded and served from the program, so nothing is inlined as a data: address.
    assetsInlineLimit: 0,
    sourcemap: false,
    // A script with a single character beyond Latin-1 is held by WebKit as 16-bit text, twice its size,
    // for as long as the page lives: the bundler writes such characters as escapes.
    rolldownOptions: { output: { charset: 'ascii' } },
  },
  test: {
    globals: true,
    environment: 'jsdom',
    include: ['**/*.test.{ts,tsx}'],
    exclude: ['node_modules/**', 'dist/**', '**/*.page.test.ts'],
    setupFiles: ['testing/noNetwork.ts', 'testing/dictionaries.ts'],
    // Each test opens a fresh window with its own SQLite file; on a loaded machine that alone can take
    // seconds, which is no fault of the code under test.
    testTimeout: 30_000,
    hookTimeout: 30_000,
  },
});
