// The host's relay script (host/framework/ipc_relay.js), run against a stand-in of the host's message
// handler: a batch the host refuses fails every call in it.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { beforeAll, beforeEach, describe, expect, it } from 'vitest';

const source = readFileSync(resolve(__dirname, '../../host/framework/ipc_relay.js'), 'utf8');

let respond: (text: string) => Promise<string>;
let posts: string[];
let replies: unknown[];

// One relay for the page, as the host injects it once.
beforeAll(() => {
  (window as unknown as { webkit: unknown }).webkit = {
    messageHandlers: {
      corvina: {
        postMessage: (text: string) => {
          posts.push(text);
          // The long poll stays open.
          return text === '{"kind":"poll"}' ? new Promise<string>(() => {}) : respond(text);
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
});
