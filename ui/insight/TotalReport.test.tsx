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
  answer = '/home/u/total.pdf';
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
  const { TotalReport } = await import('./TotalReport');
  render(<TotalReport />);
  return screen.findByTestId('total-report');
}

describe('TotalReport', () => {
  it('shows the figures in the interface language, the days of the last 30, and writes the PDF', async () => {
    win.routes.set('GET /api/usage/history', (req) => httpResponse(200, usageHistoryBody(req.url)));
    await mount();
    const tiles = () => [...screen.getByTestId('total-tiles').children].map((tile) => tile.textContent);
    await waitFor(() => expect(tiles()[0]).toBe('1,234Total requests'));
    expect(tiles()).toEqual([
      '1,234Total requests',
      '1,234,567Total tokens used',
      '33.3 %Average savings %',
      '0.500000 USDTotal spent',
      '0.250000 USDTotal savings',
      '0.000405 USDAverage cost per request',
    ]);
    expect(screen.getByTestId('total-days').textContent).toBe('DateSpent2026-12-010.030000 USD2026-12-020.040000 USD');

    const { useSettingsStore } = await import('../foundation/settingsStore');
    useSettingsStore.setState({ language: 'nb' });
    await waitFor(() => expect(tiles()[1]).toMatch(/^1\s234\s567Totalt tokens brukt$/));

    fireEvent.click(screen.getByRole('button', { name: 'Generer PDF' }));
    expect((await screen.findByTestId('report-saved')).textContent).toBe('Lagret til: /home/u/total.pdf');
    expect(saveOptions).toEqual([
      { defaultPath: 'totalrapport-2026-12-14.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }] },
    ]);
    expect(String.fromCharCode(...written[0].contents.slice(0, 5))).toBe('%PDF-');
    await waitFor(() => expect(auditRows()).toEqual([{ action: 'export.pdf.total', details: 'period=month' }]));
  });

  it('shows the failure, zeros and no days, with the export disabled, when the snapshot cannot load', async () => {
    const dashboard = await import('./dashboardService');
    vi.spyOn(dashboard, 'getDashboardSnapshot').mockRejectedValue(new Error('disk on fire'));
    await mount();
    expect((await screen.findByRole('alert')).textContent).toBe('disk on fire');
    expect(screen.getByTestId('total-tiles').children[0].textContent).toBe('0Total requests');
    expect(screen.getByText('No usage in this period')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Generate PDF' })).toHaveProperty('disabled', true);
  });
});
