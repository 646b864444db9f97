// Builds the chat-screen test page into the page-test build's folder (once per run).
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { build } from 'vite';

export const CHAT_SCREEN_PAGE_PATH = '/__chatscreen/chatScreenPage.html';

let built: Promise<void> | null = null;

export function buildChatScreenPage(pageDist: string): Promise<void> {
  const outDir = join(pageDist, '__chatscreen');
  if (existsSync(join(outDir, 'chatScreenPage.html'))) return Promise.resolve();
  const nodeEnv = process.env.NODE_ENV;
  process.env.NODE_ENV = 'production';
  built ??= build({
    configFile: join(import.meta.dirname, '..', '..', 'vite.config.ts'),
    root: import.meta.dirname,
    base: '/__chatscreen/',
    logLevel: 'warn',
    build: { outDir, emptyOutDir: true, rollupOptions: { input: join(import.meta.dirname, 'chatScreenPage.html') } },
  })
    .then(() => undefined)
    .finally(() => {
      process.env.NODE_ENV = nodeEnv;
    });
  return built;
}
