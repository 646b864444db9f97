import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { httpResponse } from '../host/fakeHost';
import { setUserId } from '../foundation/testWindow';
import { openBillingWindow, type BillingWindow } from '../billing/testSupport';
import { serveBundledFiles, usageHistoryBody } from './reportTestSupport';

vi.mock('../foundation/neighbours/account', async (original) => ({
  ...(await original<object>()),
  getAccessToken: async () => 'token-1',
}));

vi.setConfig({ testTimeout: 60_000 });

let win: BillingWindow;
let written: { path: string; contents: number[] }[];
let saveOptions: unknown[];
let answer: string | null;

const auditRows = () =>
  win.sql.connection().prepare('SELECT action, details FROM audit_log').all() as { action: string; details: string }[];

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2026-12-14T10:00:00'));
  serveBundledFiles();
  win = await openBillingWindow();
  await (await import('../foundation/db')).getDb();
  setUserId(win.sql, 'u1');
  written = [];
  saveOptions = [];
  answer = '/home/u/klima.pdf';
  win.host.handle('plugin:dialog|save', ({ options }) => {
    saveOptions.push(options);
    return answer;
  });
  win.host.handle('write_binary_file', (args) => {
    written.push(args as { path: string; contents: number[] });
    return null;
  });
  const { useSettingsStore } = await import('../foundation/settingsStore');
  useSettingsStore.setState({ language: 'en', currency: 'usd', userName: 'Kari', userEmail: 'k@x.no' });
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  win.dispose();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

async function mount() {
  const { ClimateReport } = await import('./ClimateReport');
  render(<ClimateReport />);
  return screen.findByTestId('climate-report');
}

describe('ClimateReport', () => {
  it('shows the chosen period with Norwegian grouping, the 365-day footprint, and writes the PDF', async () => {
    win.routes.set('GET /api/usage/history', (req) => httpResponse(200, usageHistoryBody(req.url)));
    await mount();
    const tokens = () => screen.getByTestId('climate-tokens').textContent;
    await waitFor(() => expect(tokens()).toMatch(/^1\s234\s567Tokens consumed$/));
    const footprint = screen.getByTestId('climate-metrics').textContent;
    expect(footprint).toContain('CO₂ avoided1.80 kg');

    fireEvent.change(screen.getByRole('combobox'), { target: { value: 'year' } });
    expect(tokens()).toMatch(/^2\s500\s000/);
    expect(screen.getByTestId('climate-requests').textContent).toMatch(/^5\s000/);
    expect(screen.getByTestId('climate-metrics').textContent).toBe(footprint);

    fireEvent.click(screen.getByRole('button', { name: 'Generate PDF' }));
    expect((await screen.findByTestId('report-saved')).textContent).toBe('Saved to: /home/u/klima.pdf');
    expect(saveOptions).toEqual([
      { defaultPath: 'klimarapport-2026-12-14.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }] },
    ]);
    expect(String.fromCharCode(...written[0].contents.slice(0, 5))).toBe('%PDF-');
    await waitFor(() => expect(auditRows()).toEqual([{ action: 'export.pdf.klima', details: 'period=year' }]));
  });

  it('writes and records nothing, and says nothing, when the save dialog is cancelled', async () => {
    win.routes.set('GET /api/usage/history', (req) => httpResponse(200, usageHistoryBody(req.url)));
    answer = null;
    await mount();
    const button = await screen.findByRole('button', { name: 'Generate PDF' });
    await waitFor(() => expect(button).toHaveProperty('disabled', false));
    fireEvent.click(button);
    await waitFor(() => expect(saveOptions).toHaveLength(1));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Generate PDF' })).toHaveProperty('disabled', false));
    expect(written).toEqual([]);
    expect(auditRows()).toEqual([]);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.queryByTestId('report-saved')).toBeNull();
  });

  it('says the figures could not be fetched and refuses to export them', async () => {
    win.routes.set('GET /api/usage/history', () => httpResponse(503, 'down'));
    await mount();
    expect((await screen.findByTestId('report-degraded')).textContent).toContain('could not be fetched');
    expect(screen.getByTestId('climate-tokens').textContent).toBe('—Tokens consumed');
    fireEvent.click(screen.getByRole('button', { name: 'Generate PDF' }));
    expect((await screen.findByText(/^Not exported/)).getAttribute('role')).toBe('alert');
    expect(saveOptions).toEqual([]);
    expect(auditRows()).toEqual([]);
  });
});
