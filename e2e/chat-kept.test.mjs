// What the chat has received is not lost, in the real program against the stand-in: a stream cut off
// mid-answer keeps its text on screen and in the database, an answer being streamed survives the
// program being killed, and messages pulled from the cloud copy show in the conversation the user has
// open while the start-up's own pull reloads the list.
import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import { programPids, startApp, until } from './lib/app.mjs';
import { CHAT, DB, LONG, openChat, sse } from './lib/chat.mjs';

const LOST = 'Connection to the Corvina service was lost. Please try again in a moment.';
const words = (n) => Array.from({ length: n }, (_, i) => `ord${i} `);
const select = (app, query, values = []) => app.invoke('plugin:sql|select', { db: DB, query, values });

// One program on the chat screen for the cases that do not end it. It is closed before the next one
// starts: two programs cannot both hold the shortcut.
describe('on the chat screen', () => {
  let s;
  let standIn;
  let app;
  before(async () => {
    s = await openChat();
    ({ standIn, app } = s);
  });
  after(() => s?.close());

  describe('an answer cut off or interrupted', () => {
    beforeEach(async () => {
      await standIn.clearScripts();
      await until(s.idle, 'the composer to be free', LONG);
      await s.click('New conversation', '[data-testid=chat-sidebar]');
    });

    it('keeps the words shown before the connection dropped, followed by why, on screen and saved', async () => {
      // Nine words, one every 250 ms, then the connection drops inside the next word's "å".
      const { body, splitAt } = sse(...words(9), 'på');
      const cut = Buffer.from(body).indexOf(Buffer.from('å')) + 1;
      await standIn.script({
        match: { path: CHAT },
        status: 200,
        headers: { 'content-type': 'text/event-stream' },
        body,
        splitAt,
        slowStreamMs: 250,
        cutAfterBytes: cut,
      });
      await s.send('Fortell noe');
      const row = await s.settled();
      const kept = `${words(9).join('')}\n\n${LOST}`;
      assert.equal(row.content, kept);
      const shown = (await s.lastAnswer()).text;
      assert.ok(shown.startsWith('ord0 ord1') && shown.includes('ord8') && shown.endsWith(LOST), shown);
    });
  });

  describe('messages pulled from the cloud copy', () => {
    const cloud = () => standIn.state.account;
    const now = () => new Date().toISOString();
    const shownTexts = () =>
      app.execute(`return [...document.querySelectorAll('[data-testid=message-list] [data-message-id]')].map((e) => e.innerText.trim())`);
    const openConversation = (title) =>
      until(
        () =>
          app.execute(
            `const b = [...document.querySelectorAll('[data-testid=chat-sidebar] button')].find((x) => x.textContent.trim() === arguments[0]);
            if (!b) return false; b.click(); return true;`,
            [title],
          ),
        `the conversation ${title}`,
        LONG,
      );

    it('show in the conversation opened during the start-up pull, without opening it again', async () => {
      // A conversation of the cloud copy, pulled once into this program with its first message.
      const a = cloud();
      const id = 'c-trip-bergen';
      const conversation = { id, title: 'Trip to Bergen', autoTitled: false, createdAtUtc: now(), updatedAtUtc: now(), isDeleted: false, seq: ++a.seq, messages: new Map() };
      conversation.messages.set('m-plan', { id: 'm-plan', role: 'user', content: 'Plan the trip', ts: now(), seq: ++a.seq });
      a.conversations.set(id, conversation);
      await s.reopen();
      await openConversation('Trip to Bergen');
      await until(async () => (await shownTexts()).includes('Plan the trip'), 'the first message', LONG);

      // Meanwhile, on another device: an answer, and the conversation renamed.
      conversation.messages.set('m-answer', { id: 'm-answer', role: 'assistant', content: 'Take the train over the mountains.', ts: now(), seq: ++a.seq });
      Object.assign(conversation, { title: 'Bergen by train', updatedAtUtc: now(), seq: ++a.seq });

      // The next start: its pull of the list and the open conversation's pull are both held.
      const listPull = await standIn.script({ match: { method: 'GET', path: '/api/ai/conversations' }, hold: true });
      const messagesPull = await standIn.script({ match: { method: 'GET', path: `/api/ai/conversations/${id}/messages` }, hold: true });
      await s.reopen();
      await until(async () => (await standIn.held())[listPull] === 1, 'the held list pull', LONG);
      await openConversation('Trip to Bergen');
      await until(async () => (await standIn.held())[messagesPull] === 1, 'the held message pull', LONG);
      // The list pull ends first and reloads the list, then the message pull ends.
      await standIn.release(listPull);
      await until(
        () => app.execute(`return [...document.querySelectorAll('[data-testid=chat-sidebar] button')].some((x) => x.textContent.trim() === 'Bergen by train')`),
        'the reloaded list',
        LONG,
      );
      await standIn.release(messagesPull);
      await until(
        async () => (await shownTexts()).some((t) => t.includes('Take the train over the mountains.')),
        'the pulled answer in the open conversation',
        20_000,
      );
    });
  });

});

describe('an answer streamed while the program is killed', () => {
  it('is in the database after a restart, with at least the words shown 2 s before the kill', async () => {
    // A program of its own, since this one is killed.
    const killed = await openChat();
    const { standIn: itsStandIn } = killed;
    let restarted = null;
    try {
      await itsStandIn.script({
        match: { path: CHAT },
        status: 200,
        headers: { 'content-type': 'text/event-stream' },
        // Forty words, one every 250 ms: ten seconds in all.
        ...sse(...words(40)),
        slowStreamMs: 250,
      });
      await killed.send('Fortell en lang historie');
      // What the screen showed when, until words have been on screen for more than 2 s.
      const shown = [];
      let answerId = null;
      for (;;) {
        const answer = await killed.lastAnswer();
        answerId = answer.id;
        shown.push({ at: Date.now(), count: answer.text.split(/\s+/).filter((w) => w.startsWith('ord')).length });
        const first = shown.find((x) => x.count > 0);
        if (first && Date.now() - first.at > 3_000) break;
        await new Promise((r) => setTimeout(r, 100));
      }
      const pids = programPids(killed.app.home);
      assert.ok(pids.length > 0);
      const killedAt = Date.now();
      for (const pid of pids) process.kill(Number(pid), 'SIGKILL');
      const shownBefore = shown.filter((x) => x.at <= killedAt - 2_000).at(-1).count;
      assert.ok(shownBefore > 0, 'words were shown 2 s before the kill');

      await killed.app.close({ keepHome: true });
      restarted = await startApp({ home: killed.app.home, env: itsStandIn.env });
      const [row] = await select(restarted, 'SELECT content FROM messages WHERE id = $1', [answerId]);
      assert.ok(row, 'the answer row exists');
      const saved = row.content.split(/\s+/).filter((w) => w.startsWith('ord'));
      assert.ok(saved.length >= shownBefore, `${saved.length} words saved, ${shownBefore} shown 2 s before the kill`);
      assert.deepEqual(saved, words(saved.length).map((w) => w.trim()));
    } finally {
      if (restarted) {
        await itsStandIn.signOutApp(restarted);
        await restarted.close();
        await itsStandIn.close();
      } else {
        await killed.close();
      }
    }
  });
});
