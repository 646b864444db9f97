import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { SecretInput } from './SecretInput';

// Rendering is slow on a loaded machine; a first render can take seconds.
vi.setConfig({ testTimeout: 20_000 });

function Field({ initial = '' }: { initial?: string }) {
  const [value, setValue] = useState(initial);
  return <SecretInput value={value} onChange={setValue} ariaLabel="API key" placeholder="sk-..." />;
}

const clipboard = { writeText: vi.fn(async (_: string) => {}) };

beforeEach(() => {
  vi.useFakeTimers();
  Object.defineProperty(navigator, 'clipboard', { value: clipboard, configurable: true });
  clipboard.writeText.mockReset().mockResolvedValue(undefined);
  document.execCommand = vi.fn(() => true);
});
afterEach(() => vi.useRealTimers());

it('shows and hides the value', () => {
  render(<Field initial="sk-secret" />);
  const field = screen.getByLabelText('API key') as HTMLInputElement;
  expect(field.type).toBe('password');
  fireEvent.click(screen.getByRole('button', { name: 'Show key' }));
  expect(field.type).toBe('text');
  fireEvent.click(screen.getByRole('button', { name: 'Hide key' }));
  expect(field.type).toBe('password');
});

it('cannot copy an empty field; two copies 1 s apart stay copied until 1.5 s after the second', async () => {
  render(<Field />);
  expect((screen.getByRole('button', { name: 'Copy to clipboard' }) as HTMLButtonElement).disabled).toBe(true);
  fireEvent.change(screen.getByLabelText('API key'), { target: { value: 'sk-1' } });
  await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Copy to clipboard' })));
  expect(clipboard.writeText).toHaveBeenCalledWith('sk-1');
  await act(() => vi.advanceTimersByTimeAsync(1000));
  await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Copied!' })));
  await act(() => vi.advanceTimersByTimeAsync(1400));
  expect(screen.getByRole('button', { name: 'Copied!' })).toBeTruthy();
  await act(() => vi.advanceTimersByTimeAsync(100));
  expect(screen.getByRole('button', { name: 'Copy to clipboard' })).toBeTruthy();
});

it('falls back to a hidden text field when the clipboard is refused, and says when copying failed', async () => {
  const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
  clipboard.writeText.mockRejectedValue(new DOMException('denied', 'NotAllowedError'));
  render(<Field initial="sk-secret-value" />);
  await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Copy to clipboard' })));
  expect(document.execCommand).toHaveBeenCalledWith('copy');
  expect(screen.getByRole('button', { name: 'Copied!' })).toBeTruthy();
  expect(document.querySelectorAll('textarea')).toHaveLength(0);
  expect(warn.mock.calls.flat().join(' ')).not.toContain('sk-secret-value');

  (document.execCommand as ReturnType<typeof vi.fn>).mockReturnValue(false);
  await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Copied!' })));
  expect(screen.getByText('Could not copy — select the key and copy it by hand.')).toBeTruthy();
  warn.mockRestore();
});
