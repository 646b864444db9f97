import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { httpResponse } from '../host/fakeHost';
import { reportViewFixture, usageHistoryBody } from './reportTestSupport';

vi.mock('../account', async (original) => ({
  ...(await original<object>()),
  getAccessToken: async () => 'token-1',
}));

vi.setConfig({ testTimeout: 60_000 });

const fx = reportViewFixture('/home/u/klima.pdf');

async function mount() {
  const { ClimateReport } = await import('./ClimateReport');
  render(<ClimateReport />);
  return screen.findByTestId('climate-report');
}

describe('ClimateReport', () => {
  it('shows the chosen period with Norwegian grouping, the 365-day footprint, and writes the PDF', async () => {
    fx.win.routes.set('GET /api/usage/history', (req) => httpResponse(200, usageHistoryBody(req.url)));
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
    expect(fx.saveOptions).toEqual([
      { defaultPath: 'klimarapport-2026-12-14.pdf', filters: [{ name: 'PDF', extensions: ['pdf'] }] },
    ]);
    expect(String.fromCharCode(...fx.written[0].contents.slice(0, 5))).toBe('%PDF-');
    await waitFor(() => expect(fx.auditRows()).toEqual([{ action: 'export.pdf.klima', details: 'period=year' }]));
  });

  it('writes and records nothing, and says nothing, when the save dialog is cancelled', async () => {
    fx.win.routes.set('GET /api/usage/history', (req) => httpResponse(200, usageHistoryBody(req.url)));
    fx.answer = null;
    await mount();
    const button = await screen.findByRole('button', { name: 'Generate PDF' });
    await waitFor(() => expect(button).toHaveProperty('disabled', false));
    fireEvent.click(button);
    await waitFor(() => expect(fx.saveOptions).toHaveLength(1));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Generate PDF' })).toHaveProperty('disabled', false));
    expect(fx.written).toEqual([]);
    expect(fx.auditRows()).toEqual([]);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.queryByTestId('report-saved')).toBeNull();
  });

  it('says the figures could not be fetched and refuses to export them', async () => {
    fx.win.routes.set('GET /api/usage/history', () => httpResponse(503, 'down'));
    await mount();
    expect((await screen.findByTestId('report-degraded')).textContent).toContain('could not be fetched');
    expect(screen.getByTestId('climate-tokens').textContent).toBe('—Tokens consumed');
    fireEvent.click(screen.getByRole('button', { name: 'Generate PDF' }));
    expect((await screen.findByText(/^Not exported/)).getAttribute('role')).toBe('alert');
    expect(fx.saveOptions).toEqual([]);
    expect(fx.auditRows()).toEqual([]);
  });
});
