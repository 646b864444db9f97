// Set-up of the page-test run: builds the web UI once into a folder of its own (never `dist`, which
// the host build embeds), unless CORVINA_PAGE_DIST names a build to use as it is.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { build } from 'vite';
import type { TestProject } from 'vitest/node';

export default async function setup(project: TestProject): Promise<() => void> {
  const given = process.env.CORVINA_PAGE_DIST;
  if (given) {
    project.provide('pageDist', given);
    return () => {};
  }
  const outDir = mkdtempSync(join(tmpdir(), 'kvx-page-ui-'));
  await build({
    configFile: join(import.meta.dirname, '..', 'vite.config.ts'),
    logLevel: 'warn',
    build: { outDir, emptyOutDir: true },
  });
  project.provide('pageDist', outDir);
  return () => rmSync(outDir, { recursive: true, force: true });
}
