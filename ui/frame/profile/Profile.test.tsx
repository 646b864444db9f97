// The profile page: the administrator tools by role, and the colour of the balance bar.
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openTestWindow, type TestWindow } from '../../foundation/testWindow';

let win: TestWindow;

function jwt(payload: Record<string, unknown>): string {
  const part = (o: unknown) => Buffer.from(JSON.stringify(o)).toString('base64url');
  return `${part({ alg: 'none' })}.${part(payload)}.sig`;
}

beforeEach(async () => {
  win = await openTestWindow();
  for (const level of ['log', 'info', 'debug', 'warn', 'error'] as const)
    vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  win.dispose();
});

describe('the profile page', () => {
  it.each([
    ['the single text "Admin"', 'Admin', true],
    ['a list without either role', ['user', 'agent'], false],
  ])('shows the administrator tools for %s: %s', async (_name, roles, shown) => {
    win.credentials.entries.set('ID_TOKEN', jwt({ sub: 'u', roles, name: 'Kari', email: 'kari@x.no' }));
    const { Profile } = await import('./Profile');
    render(
      <MemoryRouter initialEntries={['/profile']}>
        <Profile />
      </MemoryRouter>,
    );
    await waitFor(() => expect(screen.getByTestId('profile-name').textContent).toBe('Kari'), { timeout: 10_000 });
    expect(screen.queryByTestId('admin-tools') !== null).toBe(shown);
  });

  it.each([
    [5, 'bg-corvina-success', '25%'],
    [4.99, 'bg-corvina-warning', '24.95%'],
    [0.99, 'bg-corvina-danger', '4.95%'],
    [25, 'bg-corvina-success', '100%'],
    [-3, 'bg-corvina-danger', '0%'],
  ])('colours a balance of %s USD with %s', async (balance, colour, width) => {
    const { balanceBar } = await import('./Profile');
    const bar = balanceBar(balance);
    expect(`bg-corvina-${bar.colour}`).toBe(colour);
    expect(`${bar.percent}%`).toBe(width);
  });
});
