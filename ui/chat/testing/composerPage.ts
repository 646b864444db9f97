// Builds the composer test page into the page-test build's folder (once per run), so the harness serves it.
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { build } from 'vite';

export const COMPOSER_PAGE_PATH = '/__chattest/composerPage.html';

let built: Promise<void> | null = null;

export function buildComposerPage(pageDist: string): Promise<void> {
  const outDir = join(pageDist, '__chattest');
  if (existsSync(join(outDir, 'composerPage.html'))) return Promise.resolve();
  // A production build, as the program embeds; the test runner's own NODE_ENV would give React's
  // development build, several times slower.
  const nodeEnv = process.env.NODE_ENV;
  process.env.NODE_ENV = 'production';
  built ??= build({
    configFile: join(import.meta.dirname, '..', '..', 'vite.config.ts'),
    root: import.meta.dirname,
    base: '/__chattest/',
    logLevel: 'warn',
    build: { outDir, emptyOutDir: true, rollupOptions: { input: join(import.meta.dirname, 'composerPage.html') } },
  })
    .then(() => undefined)
    .finally(() => {
      process.env.NODE_ENV = nodeEnv;
    });
  return built;
}
