import { afterEach, expect, it } from 'vitest';
import type { ApiRequest } from '../host';
import { catalogFixture, model } from '../models/testSupport';
import { openPage, untilReady, type PageSession } from '../testing/pageHarness';

let session: PageSession | null = null;
afterEach(async () => {
  await session?.close();
  session = null;
});

it('a question goes to the proxy with the proxy key alone, is answered, and is stored as a ⚡ conversation', async () => {
  let requests: ApiRequest[] = [];
  session = await openPage({
    path: '/quickchat',
    settings: { isConnectedToTamrik: false, welcomeCompleted: true, apiMode: 'own-key', useProxy: true },
    credentials: { CORVINA_API_KEY: 'kvx_proxy_key', PROVIDER_API_KEY_OPENAI: 'sk-provider-secret' },
    setup: (s) => {
      // The catalogue offers the chat's default model; the proxy answers.
      const catalogue = catalogFixture({
        models: [model('gpt-4o-mini', 'openai')],
        defaults: { openai: 'gpt-4o-mini' },
      });
      requests = s.host.scriptHttp((req) => {
        if (req.url.includes('/bootstrap')) return { status: 200, headers: {}, body: JSON.stringify(catalogue) };
        return req.url.endsWith('/v1/chat/completions')
          ? { status: 200, headers: {}, body: JSON.stringify({ choices: [{ message: { content: 'Oslo.' } }] }) }
          : { status: 404, headers: {}, body: '' };
      });
    },
  });
  const s = session;
  await untilReady(s);
  s.sql.connection().prepare("INSERT OR REPLACE INTO settings (key, value) VALUES ('USER_ID', 'u1')").run();
  const field = s.page.getByRole('textbox');
  await field.fill('What is the capital of Norway?');
  await field.press('Enter');
  await expect.poll(() => s.page.getByTestId('quick-answer').textContent(), { timeout: 15_000 }).toBe('Oslo.');

  const chat = requests.filter((r) => r.url.endsWith('/v1/chat/completions'));
  expect(chat).toHaveLength(1);
  const sentHeaders = JSON.stringify(chat[0].headers);
  expect(sentHeaders).toContain('kvx_proxy_key');
  expect(sentHeaders).not.toContain('sk-provider-secret');
  expect(JSON.parse(chat[0].body ?? '{}').messages).toHaveLength(2);

  await expect
    .poll(() => s.sql.connection().prepare('SELECT role, content FROM messages ORDER BY role DESC').all(), {
      timeout: 10_000,
    })
    .toEqual([
      { role: 'user', content: 'What is the capital of Norway?' },
      { role: 'assistant', content: 'Oslo.' },
    ]);
  const conversation = s.sql.connection().prepare('SELECT title FROM conversations').get() as { title: string };
  expect(conversation.title).toBe('⚡ What is the capital of Norway?');
});
