import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { openTestWindow, setUserId, type TestWindow } from '../foundation/testWindow';

// Each test opens a fresh window (modules, database); a loaded machine needs more than the default.
vi.setConfig({ testTimeout: 30_000 });

let win: TestWindow;
beforeEach(async () => {
  win = await openTestWindow();
  await (await import('../foundation/db')).getDb();
  setUserId(win.sql, 'u1');
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  win.host.handle('stream_chat_request', () => {
    win.host.emitFromHost('chat-stream-done', null);
    return null;
  });
});
afterEach(() => {
  cleanup();
  win.dispose();
  vi.restoreAllMocks();
});

async function mount() {
  (await import('./testing/testModel')).offerTestModel();
  const { useSettingsStore } = await import('../foundation/settingsStore');
  useSettingsStore.setState({
    apiMode: 'corvina-credits',
    corvinaApiKey: 'kvx_k',
    corvinaEndpoint: 'https://api.tamrik.no',
    language: 'en',
  });
  const { useChatStore } = await import('../foundation/chatStore');
  const { InputBar } = await import('./InputBar');
  render(<InputBar />);
  return { useChatStore, useSettingsStore, box: screen.getByRole('textbox') as HTMLTextAreaElement };
}

const streamCalls = () => win.host.calls.filter((c) => c.cmd === 'stream_chat_request');

it('a seed prompt that asks for it is put into the box and sent; one that does not only fills the box', async () => {
  const { useChatStore, box } = await mount();
  act(() => useChatStore.getState().setPendingSeedPrompt({ text: 'Show me the savings', autoSend: false }));
  await waitFor(() => expect(box.value).toBe('Show me the savings'));
  expect(useChatStore.getState().pendingSeedPrompt).toBeNull();
  expect(streamCalls()).toHaveLength(0);

  act(() => useChatStore.getState().setPendingSeedPrompt({ text: 'Welcome prompt', autoSend: true }));
  await waitFor(() => expect(streamCalls()).toHaveLength(1));
  expect(useChatStore.getState().messages[0].content).toBe('Welcome prompt');
  await waitFor(() => expect(box.value).toBe(''));
});

it('Shift+Enter keeps a line break, Enter sends; the send button waits for text and for the credits dialog', async () => {
  const { useSettingsStore, box } = await mount();
  const sendButton = screen.getByRole('button', { name: 'Send' });
  expect(sendButton).toHaveProperty('disabled', true);
  fireEvent.change(box, { target: { value: 'line one' } });
  expect(fireEvent.keyDown(box, { key: 'Enter', shiftKey: true })).toBe(true);
  expect(streamCalls()).toHaveLength(0);

  act(() => useSettingsStore.setState({ showBuyCreditsModal: true }));
  expect(sendButton).toHaveProperty('disabled', true);
  fireEvent.keyDown(box, { key: 'Enter' });
  expect(box.value).toBe('line one');

  act(() => useSettingsStore.setState({ showBuyCreditsModal: false }));
  expect(fireEvent.keyDown(box, { key: 'Enter' })).toBe(false);
  await waitFor(() => expect(streamCalls()).toHaveLength(1));
});
