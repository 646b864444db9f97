import { describe, expect, it, vi } from 'vitest';
import { emit, getCurrentWindow, HOST_COMMAND_NAMES, invoke, listen } from './index';
import { installFakeHost } from './fakeHost';
import { domTransport } from './transport';

describe('page-side bridge over the fake host', () => {
  it('resolves with the result and rejects with the failure text', async () => {
    const host = installFakeHost();
    host.handle('fs_read_file', ({ path }) => {
      if (path === '/missing') throw new Error('Cannot read /missing');
      return 'contents';
    });
    await expect(invoke('fs_read_file', { path: '/a' })).resolves.toBe('contents');
    await expect(invoke('fs_read_file', { path: '/missing' })).rejects.toBe('Cannot read /missing');
    await expect(invoke('take_launch_deeplink')).rejects.toBe('Command take_launch_deeplink not found');
    expect(host.calls.map((c) => c.cmd)).toEqual(['fs_read_file', 'fs_read_file', 'take_launch_deeplink']);
  });

  it('delivers host events to listeners until they unlisten', async () => {
    const host = installFakeHost();
    const seen: string[] = [];
    const unlisten = await listen('chat-stream-chunk', (e) => seen.push(e.payload));
    host.emitFromHost('chat-stream-chunk', 'one');
    unlisten();
    host.emitFromHost('chat-stream-chunk', 'two');
    expect(seen).toEqual(['one']);
  });

  it('delivers page events to this page too', async () => {
    installFakeHost();
    const handler = vi.fn();
    await listen('quickchat:open-in-main', handler);
    await emit('quickchat:open-in-main', { convId: 'c1' });
    await new Promise((r) => setTimeout(r, 0));
    expect(handler).toHaveBeenCalledWith({ event: 'quickchat:open-in-main', payload: { convId: 'c1' } });
  });

  it('names the current window', () => {
    installFakeHost('quickchat');
    expect(getCurrentWindow().label).toBe('quickchat');
  });

  it('lists the 36 host commands once each', () => {
    expect(new Set(HOST_COMMAND_NAMES).size).toBe(36);
  });
});

describe('DOM transport', () => {
  // Plays the host's relay: answers requests with one message of reply items, in reverse order.
  function relay(answer: (msg: { id: number; cmd: string }) => object) {
    const batch: { id: number; cmd: string }[] = [];
    document.addEventListener('corvina:ipc', (e) => {
      const msg = JSON.parse((e as CustomEvent<string>).detail);
      if (msg.kind !== 'invoke') return;
      if (batch.push(msg) > 1) return;
      queueMicrotask(() => {
        const items = batch
          .splice(0)
          .reverse()
          .map((m) => ({ id: m.id, ...answer(m) }));
        document.dispatchEvent(new CustomEvent('corvina:ipc-message', { detail: JSON.stringify(items) }));
      });
    });
  }

  it('matches replies to calls by id, and passes events to the sink', async () => {
    relay((msg) => (msg.cmd === 'bad' ? { err: 'nope' } : { ok: msg.cmd.toUpperCase() }));
    const t = domTransport();
    const events: unknown[] = [];
    t.onEvent((event, payload) => events.push([event, payload]));
    const [a, b, bad] = [t.invoke('a', {}), t.invoke('b', {}), t.invoke('bad', {})];
    await expect(b).resolves.toBe('B');
    await expect(a).resolves.toBe('A');
    await expect(bad).rejects.toBe('nope');
    document.dispatchEvent(
      new CustomEvent('corvina:ipc-message', {
        detail: JSON.stringify([{ event: 'chat-stream-chunk', payload: 'x' }]),
      }),
    );
    expect(events).toEqual([['chat-stream-chunk', 'x']]);
  });

  it('asks the relay for the window label synchronously', () => {
    document.addEventListener('corvina:label-request', () =>
      document.dispatchEvent(new CustomEvent('corvina:label', { detail: 'quickchat' })),
    );
    expect(domTransport().windowLabel()).toBe('quickchat');
  });
});
