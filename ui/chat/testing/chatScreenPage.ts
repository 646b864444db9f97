// Builds the chat-screen test page into the page-test build's folder (once per run).
import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { build } from 'vite';
import type { PageSession } from '../../testing/pageHarness';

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

// Fills the open conversation with `count` long messages.
export async function seed(s: PageSession, count: number) {
  await s.page.evaluate((n) => {
    const w = window as unknown as {
      __chatTest: {
        useChatStore: { getState(): { setMessages(m: object[]): void }; setState(s: object): void };
      };
    };
    // The open conversation's messages: a message added to it joins the list.
    w.__chatTest.useChatStore.setState({ activeConversationId: 'c' });
    const messages = Array.from({ length: n }, (_, i) => ({
      id: `m${i}`,
      convId: 'c',
      role: i % 2 ? 'assistant' : 'user',
      content: `Message ${i}\n${'line\n'.repeat(4)}`,
      ts: new Date(2026, 0, 1, 0, i).toISOString(),
      tokensSaved: 0,
      recallCount: 0,
    }));
    w.__chatTest.useChatStore.getState().setMessages(messages);
  }, count);
}
