import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const summary = vi.fn(async () => ({ total: { tokensUsed: 1234, customerSavingsUsd: 0.5 } }));
const snapshot = vi.fn(async () => ({
  billing: { total: { tokensUsed: 0, customerSavingsUsd: 0 } },
  environment: { energyKwh: 0.0123, co2Kg: 0.002, waterLiters: 1, gpuHours: 0.001 },
}));
vi.mock('../insight', () => ({ getBillingSummary: summary, getDashboardSnapshot: snapshot }));

const { ChatSidebar, SavingsBox } = await import('./ChatSidebar');
const { useChatStore } = await import('../foundation/chatStore');

const message = (id: string) => ({
  id,
  convId: 'c',
  role: 'user' as const,
  content: id,
  ts: '2026-01-01T00:00:00Z',
  tokensSaved: 0,
  recallCount: 0,
});

beforeEach(() => {
  vi.useFakeTimers();
  summary.mockClear();
  snapshot.mockClear();
  useChatStore.setState({ messages: [], conversations: [] });
});
afterEach(() => vi.useRealTimers());

describe('figure reloads', () => {
  it('two message changes within 1.2 s reload the sidebar once, 1.2 s after the second', async () => {
    render(<ChatSidebar />);
    await act(async () => {});
    expect(summary).toHaveBeenCalledTimes(1);
    act(() => useChatStore.setState({ messages: [message('a')] }));
    await act(async () => vi.advanceTimersByTime(800));
    act(() => useChatStore.setState({ messages: [message('a'), message('b')] }));
    await act(async () => vi.advanceTimersByTime(1_199));
    expect(summary).toHaveBeenCalledTimes(1);
    await act(async () => vi.advanceTimersByTime(1));
    expect(summary).toHaveBeenCalledTimes(2);
    expect(screen.getByText(/\+1,234/)).toBeTruthy();
  });

  it('the savings box shows "—" while the account reports no tokens used', async () => {
    render(<SavingsBox />);
    await act(async () => {});
    expect(screen.getAllByText(/—/)).toHaveLength(4);
  });
});

describe('rename', () => {
  it('Enter renames with the trimmed text; an empty text keeps the title', async () => {
    const conversation = {
      id: 'c1',
      title: 'Old',
      createdAt: new Date().toISOString(),
      updatedAt: '',
      autoTitled: true,
    };
    const rename = vi.fn();
    useChatStore.setState({ conversations: [conversation], renameConversation: rename });
    render(<ChatSidebar />);
    fireEvent.contextMenu(screen.getByText('Old'));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Rename' }));
    const field = screen.getByRole('textbox');
    fireEvent.change(field, { target: { value: '  New  ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(rename).toHaveBeenCalledWith('c1', 'New');
    fireEvent.contextMenu(screen.getByText('Old'));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Rename' }));
    fireEvent.change(screen.getByRole('textbox'), { target: { value: '   ' } });
    fireEvent.keyDown(screen.getByRole('textbox'), { key: 'Enter' });
    expect(rename).toHaveBeenCalledTimes(1);
  });
});
