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
  // Resolves once the reply and the event have both come back, however long the relay takes.
  const replies = await session.page.evaluate(
    () =>
      new Promise<unknown[]>((resolve) => {
        const seen: Array<{ id?: number; event?: string }> = [];
        document.addEventListener('corvina:ipc-message', (e) => {
          seen.push(...JSON.parse((e as CustomEvent<string>).detail));
          const replied = seen.some((item) => item.id === 9001);
          if (replied && seen.some((item) => item.event === 'quickchat:open-in-main')) resolve(seen);
        });
        const send = (message: object) =>
          document.dispatchEvent(new CustomEvent('corvina:ipc', { detail: JSON.stringify(message) }));
        send({ kind: 'invoke', id: 9001, cmd: 'get_install_locale', args: {} });
        send({ kind: 'emit', event: 'quickchat:open-in-main', payload: { convId: 'c1' } });
      }),
  );
  expect(replies).toContainEqual({ id: 9001, err: 'locale file unreadable' });
  expect(replies).toContainEqual({ event: 'quickchat:open-in-main', payload: { convId: 'c1' } });
});
