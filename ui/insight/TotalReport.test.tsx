import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { httpResponse } from '../host/fakeHost';
import { reportViewFixture, usageHistoryBody } from './reportTestSupport';

vi.mock('../account', async (original) => ({
  ...(await original<object>()),
  getAccessToken: async () => 'token-1',
}));

vi.setConfig({ testTimeout: 60_000 });

const fx = reportViewFixture('/home/u/total.pdf');

async function mount() {
  const { TotalReport } = await import('./TotalReport');
  render(<TotalReport />);
  return screen.findByTestId('total-report');
}

describe('TotalReport', () => {
  it('shows the figures in the interface language, the days of the last 30, and writes the PDF', async () => {
    fx.win.routes.set('GET /api/usage/history', (req) => httpResponse(200, usageHistoryBody(req.url)));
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
    expect(fx.saveOptions).toEqual([
      { defaultPath: 'totalrapport-2026-12-14.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }] },
    ]);
    expect(String.fromCharCode(...fx.written[0].contents.slice(0, 5))).toBe('%PDF-');
    await waitFor(() => expect(fx.auditRows()).toEqual([{ action: 'export.pdf.total', details: 'period=month' }]));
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
