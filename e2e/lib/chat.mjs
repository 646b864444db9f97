// The chat screen of the real program against a stand-in of its own, for end-to-end tests:
//
//   const s = await openChat({ account, settings, credentials });
//   await s.send('Hei');                 // types into the composer and presses Send
//   const row = await s.settled();        // the send has ended; the saved row of its answer
//   await s.close();
//
// `s` also gives `standIn`, `app`, `tokens`, `click(label, scope)`, `answers()`, `lastAnswer()`,
// `idle()` and `reopen()` (the chat screen started afresh); `sse(...pieces)` builds a streamed body
// with the offsets between its events.
import assert from 'node:assert/strict';
import { openAfterWelcome, startApp, until } from './app.mjs';
import { startStandIn } from './standin.mjs';

export const DB = 'sqlite:kvx.db';
export const CHAT = '/v1/chat/completions';
export const LONG = 60_000;

// Clicks the button whose accessible name or text is exactly `label` once it is shown and enabled.
const CLICK = `
  const [label, scope] = arguments;
  const root = scope ? document.querySelector(scope) : document;
  const button = root && [...root.querySelectorAll('button')].find((b) =>
    (b.getAttribute('aria-label') || b.textContent || '').trim() === label && !b.disabled && b.offsetParent !== null);
  if (!button) return false;
  button.click();
  return true;
`;

// Types into the composer as the user would (React reads the input event) and presses Send.
const TYPE = `
  const box = document.querySelector('[data-testid=input-bar] textarea');
  if (!box || box.disabled) return false;
  Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(box, arguments[0]);
  box.dispatchEvent(new Event('input', { bubbles: true }));
  return true;
`;

// A server-sent-events body in the chat-completions form, one event per piece of text, and the byte
// offsets between its events.
export function sse(...pieces) {
  const events = pieces.map((content) => `data: ${JSON.stringify({ choices: [{ index: 0, delta: { content } }] })}\n\n`);
  const splitAt = [];
  let offset = 0;
  for (const e of events) splitAt.push((offset += Buffer.byteLength(e)));
  return { body: `${events.join('')}data: [DONE]\n\n`, splitAt };
}

// The program signed in on the chat screen, against a stand-in of its own. `settings` and `credentials`
// are in place before the chat screen first opens.
export async function openChat({ account = {}, settings = {}, credentials = {} } = {}) {
  const standIn = await startStandIn();
  await standIn.account({ preferredCulture: 'en-US', balance: 50, ...account });
  const app = await startApp({ env: standIn.env });
  const s = { standIn, app };
  try {
    // The keyring outlives the program in a test session: what was stored there goes again.
    s.close = async () => {
      try {
        await standIn.signOutApp(app);
        for (const key of Object.keys(credentials)) await app.call('delete_credential', { key });
      } finally {
        await app.close();
        await standIn.close();
      }
    };
    s.tokens = await standIn.signInApp(app);
    for (const [key, value] of Object.entries(credentials)) await app.invoke('store_credential', { key, value });
    s.click = (label, scope) => until(() => app.execute(CLICK, [label, scope]), `the button ${label}`, LONG);
    s.answers = () =>
      app.execute(`return [...document.querySelectorAll('[data-testid=message-list] [data-role=assistant]')]
        .map((e) => ({ id: e.dataset.messageId, text: e.querySelector('.whitespace-pre-wrap')?.textContent ?? '' }))`);
    s.lastAnswer = async () => (await s.answers()).at(-1);
    s.idle = () => app.execute(`return !!document.querySelector('[data-testid=input-bar] textarea:not([disabled])')`);
    s.send = async (text) => {
      await until(() => app.execute(TYPE, [text]), 'the composer', LONG);
      await s.click('Send');
      await until(async () => (await s.lastAnswer()) !== undefined, 'the answer bubble', LONG);
    };
    // Waits until the send has ended and its answer is saved as shown; gives the saved row.
    s.settled = async (expected) => {
      await until(s.idle, 'the send to end', LONG);
      const answer = await s.lastAnswer();
      if (expected !== undefined) assert.equal(answer.text, expected);
      return until(async () => {
        const [row] = await app.invoke('plugin:sql|select', { db: DB, query: 'SELECT * FROM messages WHERE id = $1', values: [answer.id] });
        return row && row.content === answer.text ? row : null;
      }, 'the saved answer', LONG);
    };
    // Opens the chat screen afresh: the web UI starts again, as at a start of the program. Now and then
    // the page opened by a navigation never gets the host's late replies (its first long poll is lost
    // with the page switch) and stays on the splash: that page is opened once more.
    s.reopen = async () => {
      for (let attempt = 1; ; attempt++) {
        await openAfterWelcome(app, '/chat', { extraState: settings });
        try {
          await until(s.idle, 'the chat screen', 30_000);
          return;
        } catch (error) {
          if (attempt === 3) throw error;
          console.warn(`the chat screen stayed on the splash (attempt ${attempt}); opening it again`);
        }
      }
    };
    await s.reopen();
    return s;
  } catch (error) {
    await s.close();
    throw error;
  }
}
