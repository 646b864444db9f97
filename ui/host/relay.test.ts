// The host's relay script (host/framework/ipc_relay.js), run against a stand-in of the host's message
// handler: a batch the host refuses fails every call in it, and every message names its page.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { beforeAll, beforeEach, describe, expect, it } from 'vitest';

const source = readFileSync(resolve(__dirname, '../../host/framework/ipc_relay.js'), 'utf8');

let respond: (text: string) => Promise<string>;
let posts: string[];
let replies: unknown[];
const allPosts: string[] = [];

// One relay for the page, as the host injects it once.
beforeAll(() => {
  (window as unknown as { webkit: unknown }).webkit = {
    messageHandlers: {
      corvina: {
        postMessage: (text: string) => {
          posts.push(text);
          allPosts.push(text);
          // The long poll stays open.
          const { kind } = JSON.parse(text) as { kind: string };
          return kind === 'poll' ? new Promise<string>(() => {}) : respond(text);
        },
      },
    },
  };
  document.addEventListener('corvina:ipc-message', (e) =>
    replies.push(...JSON.parse((e as CustomEvent<string>).detail)),
  );
  posts = [];
  new Function(source.replace('__CORVINA_WINDOW_LABEL__', '"main"'))();
});
beforeEach(() => {
  posts = [];
  replies = [];
});

const send = (message: object) =>
  document.dispatchEvent(new CustomEvent('corvina:ipc', { detail: JSON.stringify(message) }));
const settle = () => new Promise((done) => setTimeout(done, 0));

describe('the relay', () => {
  it("fails every call of a batch the host refuses, with the host's text", async () => {
    const err = 'Refused page message: JSON nested deeper than 512 levels';
    respond = () => Promise.reject(new Error(err));
    send({ kind: 'invoke', id: 1, cmd: 'a', args: {} });
    send({ kind: 'emit', event: 'x', payload: null });
    send({ kind: 'invoke', id: 'two', cmd: 'b', args: {} });
    await settle();
    expect(posts).toHaveLength(1);
    expect(replies).toEqual([
      { id: 1, err },
      { id: 'two', err },
    ]);
  });

  it("passes the host's answer on as it came", async () => {
    respond = () => Promise.resolve('[{"id":1,"ok":5}]');
    send({ kind: 'invoke', id: 1, cmd: 'a', args: {} });
    await settle();
    expect(replies).toEqual([{ id: 1, ok: 5 }]);
  });

  // The host tells a new document from the one it replaces by this name alone, since the new page's
  // first messages may reach it before the navigation's own signals.
  it('names its page in every message, and a new document another name', async () => {
    respond = () => Promise.resolve('[]');
    send({ kind: 'invoke', id: 1, cmd: 'a', args: {} });
    await settle();
    const pages = new Set(allPosts.map((text) => (JSON.parse(text) as { page?: unknown }).page));
    expect(allPosts.map((text) => (JSON.parse(text) as { kind: string }).kind)).toEqual(
      expect.arrayContaining(['poll', 'batch']),
    );
    expect(pages.size).toBe(1);
    const [page] = pages;
    expect(page).toMatch(/^[0-9a-f]{32}$/);

    // Last, as the second relay stays on the document: the one a reload would inject.
    posts = [];
    new Function(source.replace('__CORVINA_WINDOW_LABEL__', '"main"'))();
    expect(posts).toHaveLength(1);
    const next = JSON.parse(posts[0]) as { kind: string; page: string };
    expect(next.kind).toBe('poll');
    expect(next.page).toMatch(/^[0-9a-f]{32}$/);
    expect(next.page).not.toBe(page);
  });
});
