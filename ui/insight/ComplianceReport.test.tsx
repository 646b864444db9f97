import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { httpResponse } from '../host/fakeHost';
import { setUserId } from '../foundation/testWindow';
import { openBillingWindow, type BillingWindow } from '../billing/testSupport';

vi.mock('../account', async (original) => ({
  ...(await original<object>()),
  getAccessToken: async () => 'token-1',
}));

// The first render of a test imports the window's modules afresh, which is slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

let win: BillingWindow;
let written: { path: string; contents: string }[];
let answer: string | null;
let asked: string[];

const auditRows = () =>
  win.sql.connection().prepare('SELECT action, details FROM audit_log').all() as { action: string; details: string }[];

beforeEach(async () => {
  win = await openBillingWindow();
  await (await import('../foundation/db')).getDb();
  setUserId(win.sql, 'u1');
  written = [];
  answer = '/home/u/compliance.xbrl';
  asked = [];
  win.host.handle('plugin:dialog|save', ({ options }) => {
    asked.push((options as { defaultPath: string }).defaultPath);
    return answer;
  });
  win.host.handle('write_text_file', ({ path, contents }) => {
    written.push({ path, contents });
    return null;
  });
  const { useSettingsStore } = await import('../foundation/settingsStore');
  useSettingsStore.setState({ language: 'en', userName: 'Kari', userEmail: 'k@x.no' });
});
afterEach(() => {
  cleanup();
  win.dispose();
});

async function mount() {
  const { ComplianceReport } = await import('./ComplianceReport');
  render(<ComplianceReport />);
  await screen.findByTestId('compliance-preview');
}

describe('ComplianceReport', () => {
  it('writes the XBRL through the save dialog and records it; a cancel writes and records nothing', async () => {
    win.routes.set('GET /api/usage/history', () => httpResponse(200, { entries: [{ tokens_input_sent: 1000 }] }));
    await mount();
    fireEvent.click(screen.getByRole('button', { name: 'Generate XBRL XML' }));
    await screen.findByText('/home/u/compliance.xbrl');
    expect(written[0].contents).toContain(
      '<esrs:TokensConsumed contextRef="C_PERIOD" unitRef="U_pure" decimals="6">1000<',
    );
    await waitFor(() => expect(auditRows()).toEqual([{ action: 'export.xbrl.compliance', details: 'period=year' }]));

    answer = null;
    fireEvent.click(screen.getByRole('button', { name: 'Generate CSV' }));
    await waitFor(() => expect(asked).toHaveLength(2));
    expect(asked[1]).toMatch(/^compliance-esrs-e1-\d{4}-\d{2}-\d{2}\.csv$/);
    await waitFor(() => expect(screen.getByRole('button', { name: 'Generate CSV' })).toHaveProperty('disabled', false));
    expect(written).toHaveLength(1);
    expect(auditRows()).toHaveLength(1);
  });

  it('refuses to export figures that could not be fetched', async () => {
    win.routes.set('GET /api/usage/history', () => httpResponse(503, ''));
    await mount();
    // Figures that could not be fetched must not look like zeros.
    const values = [...screen.getByTestId('compliance-preview').querySelectorAll('tbody tr')].map(
      (row) => row.children[1].textContent,
    );
    expect(values).toEqual(Array(7).fill('—'));
    fireEvent.click(screen.getByRole('button', { name: 'Generate XBRL XML' }));
    expect((await screen.findByRole('alert')).textContent).toContain('Not exported');
    expect(written).toEqual([]);
    expect(auditRows()).toEqual([]);
  });
});
