import { afterEach, expect, it } from 'vitest';
import { openPage, untilReady, type PageSession } from './pageHarness';

let session: PageSession | null = null;
afterEach(async () => {
  await session?.close();
  session = null;
});

it('runs the built page against the fake host: its first start creates the database', async () => {
  session = await openPage();
  await untilReady(session);
  const conn = session.sql.connection();
  await expect
    .poll(() => conn.prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'outbox'").all().length)
    .toBe(1);
  expect(session.host.calls.some((c) => c.cmd === 'plugin:sql|load')).toBe(true);
});

it('answers a failing command with its text and relays events both ways', async () => {
  session = await openPage({
    setup: (s) =>
      s.host.handle('get_install_locale', () => {
        throw 'locale file unreadable';
      }),
  });
  await untilReady(session);
  // The page's own calls answer on the same channel, so collect everything and look for the two.
  await session.page.evaluate(() => {
    const seen: unknown[] = [];
    (window as unknown as { seenReplies: unknown[] }).seenReplies = seen;
    document.addEventListener('corvina:ipc-message', (e) =>
      seen.push(...JSON.parse((e as CustomEvent<string>).detail)),
    );
    const send = (message: object) =>
      document.dispatchEvent(new CustomEvent('corvina:ipc', { detail: JSON.stringify(message) }));
    send({ kind: 'invoke', id: 9001, cmd: 'get_install_locale', args: {} });
    send({ kind: 'emit', event: 'quickchat:open-in-main', payload: { convId: 'c1' } });
  });
  const replies = () => session!.page.evaluate(() => (window as unknown as { seenReplies: unknown[] }).seenReplies);
  await expect.poll(replies, { timeout: 15_000 }).toContainEqual({ id: 9001, err: 'locale file unreadable' });
  await expect
    .poll(replies, { timeout: 15_000 })
    .toContainEqual({ event: 'quickchat:open-in-main', payload: { convId: 'c1' } });
});
