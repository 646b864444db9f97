import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openTestWindow, type TestWindow } from '../foundation/testWindow';
import type { AgentApplicationStatus } from '../foundation/settingsStore';

// The first render of a test imports the window's modules afresh, which is slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

let win: TestWindow;
beforeEach(async () => {
  win = await openTestWindow();
});
afterEach(() => {
  cleanup();
  win.dispose();
});

async function mount(form: string, isAgent: boolean, code: string | null, status: AgentApplicationStatus) {
  const { useSettingsStore } = await import('../foundation/settingsStore');
  useSettingsStore.setState({ language: 'en' });
  useSettingsStore.getState().setAgentStatus(isAgent, code, status);
  const { AgentStatusCard } = await import('./AgentStatusCard');
  return render(<AgentStatusCard form={form} />);
}

const buttons = () => screen.queryAllByRole('button').map((b) => b.textContent);

describe('AgentStatusCard', () => {
  it.each([
    ['profile', true, 'AG-7', 'none', ['Open Agent Dashboard'], ['CorvinaAgent', 'AG-7']],
    ['profile', true, null, 'approved', ['Open Agent Dashboard'], ['CorvinaAgent']],
    ['profile', false, null, 'pending', [], ['Application pending']],
    ['profile', false, null, 'rejected', ['Reapply'], ['Application not approved']],
    ['profile', false, null, 'none', ['Become a CorvinaAgent'], ['Not an agent']],
    ['settings', true, 'AG-7', 'none', ['Open Agent Dashboard'], ['Your agent code', 'AG-7']],
    ['settings', false, null, 'pending', [], ['being reviewed']],
    ['settings', false, null, 'none', ['Become a CorvinaAgent'], ['Earn with Tamrik', 'managed at tamrik.no']],
  ] as const)('%s form, agent %s, code %s, status %s', async (form, isAgent, code, status, links, texts) => {
    const { container } = await mount(form, isAgent, code, status);
    expect(buttons()).toEqual(links);
    for (const text of texts) expect(container.textContent).toContain(text);
    expect(container.textContent).not.toContain('[object Object]');
    if (form === 'settings' && !code) expect(screen.queryByTestId('agent-code')).toBeNull();
  });
});
