import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openTestWindow, type TestWindow } from '../../foundation/testWindow';

// The first render of a test imports the window's modules afresh, which is slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

let win: TestWindow;
beforeEach(async () => {
  win = await openTestWindow();
  const { useSettingsStore } = await import('../../foundation/settingsStore');
  useSettingsStore.setState({ language: 'en', sidebarCollapsed: false, sidebarGroupCollapsed: {} });
});
afterEach(() => {
  cleanup();
  win.dispose();
});

async function showAt(path: string, settings: object = {}) {
  const { useSettingsStore } = await import('../../foundation/settingsStore');
  useSettingsStore.setState(settings);
  const { Sidebar } = await import('./Sidebar');
  render(
    <MemoryRouter initialEntries={[path]}>
      <Sidebar />
    </MemoryRouter>,
  );
}

const current = () =>
  [...document.querySelectorAll('nav [aria-current=page]')].map((entry) => entry.getAttribute('aria-label'));

describe('Sidebar', () => {
  it.each([
    ['/dashboard', {}, ['Dashboard']],
    ['/chat', {}, ['Chat']],
    ['/knowledge', {}, ['Knowledge Base']],
    // The settings tabs: an absent tab is the payment method.
    ['/settings', {}, ['Payment method']],
    ['/settings?tab=billing', {}, ['Payment method']],
    ['/settings?tab=appearance', {}, ['Appearance']],
    ['/settings?tab=agent', {}, ['Earn with Tamrik']],
    ['/settings?tab=models', {}, []],
    // Entries that lead to a family of screens.
    ['/settings/providers/openai', {}, ['Providers']],
    ['/reports/klima', {}, ['Reports']],
    ['/logs/audit', {}, ['Logs']],
    // Exact entries are not active below their path.
    ['/lab/anything', {}, []],
    // An approved agent's entry opens the browser and is never the current page.
    ['/settings?tab=agent', { agentApplicationStatus: 'approved' }, []],
  ])('on %s (%j) marks %j as the current page', async (path, settings, active) => {
    await showAt(path, settings);
    expect(current()).toEqual(active);
  });

  it('collapses to symbols with their names kept, and shows every entry while collapsed', async () => {
    await showAt('/dashboard', { sidebarGroupCollapsed: { tools: true } });
    expect(screen.queryByRole('button', { name: 'Chat' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Collapse sidebar' }));
    expect(screen.getByRole('button', { name: 'Expand sidebar' }).getAttribute('aria-expanded')).toBe('false');
    // Names stay as tooltips; the labels are no longer drawn.
    expect(screen.getByRole('button', { name: 'Chat' }).textContent).toBe('');
    expect(screen.queryByText('Expand all')).toBeNull();
    expect(screen.queryByText('Collapse all')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Expand sidebar' }));
    expect(screen.queryByRole('button', { name: 'Chat' })).toBeNull();
  });

  it('opens and closes one group, and all groups with the one button', async () => {
    await showAt('/dashboard');
    const header = screen.getByRole('button', { name: 'Tools' });
    fireEvent.click(header);
    expect(header.getAttribute('aria-expanded')).toBe('false');
    expect(screen.queryByRole('button', { name: 'Corvina Lab' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Reports' })).toBeTruthy();

    // One group collapsed is not all of them: the button still collapses all.
    fireEvent.click(screen.getByRole('button', { name: 'Collapse all' }));
    expect(screen.queryByRole('button', { name: 'Reports' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Token Analytics' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Expand all' }));
    for (const name of ['Corvina Lab', 'Token Analytics', 'Reports']) {
      expect(screen.getByRole('button', { name })).toBeTruthy();
    }
    expect(screen.getByRole('button', { name: 'Collapse all' })).toBeTruthy();
  });
});
