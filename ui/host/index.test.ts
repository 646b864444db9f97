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
  // Plays the host's relay script: answers each request event with a reply event.
  function relay(answer: (msg: { kind: string; id: number; cmd: string }) => object) {
    document.addEventListener('corvina:ipc', (e) => {
      const msg = JSON.parse((e as CustomEvent<string>).detail);
      if (msg.kind !== 'invoke') return;
      queueMicrotask(() =>
        document.dispatchEvent(new CustomEvent('corvina:ipc-reply', { detail: JSON.stringify({ id: msg.id, ...answer(msg) }) })),
      );
    });
  }

  it('matches replies to calls by id, whatever their order', async () => {
    relay((msg) => (msg.cmd === 'bad' ? { err: 'nope' } : { ok: msg.cmd.toUpperCase() }));
    const t = domTransport();
    const [a, b] = [t.invoke('a', {}), t.invoke('b', {})];
    await expect(b).resolves.toBe('B');
    await expect(a).resolves.toBe('A');
    await expect(t.invoke('bad', {})).rejects.toBe('nope');
  });

  it('asks the relay for the window label synchronously', () => {
    document.addEventListener('corvina:label-request', () =>
      document.dispatchEvent(new CustomEvent('corvina:label', { detail: 'quickchat' })),
    );
    expect(domTransport().windowLabel()).toBe('quickchat');
  });
});
