import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { MemoryRouter } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { httpResponse } from '../host/fakeHost';
import { openBillingWindow, type BillingWindow } from '../billing/testSupport';

// The first render of a test imports the window's modules afresh, which is slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

let win: BillingWindow;

beforeEach(async () => {
  win = await openBillingWindow();
  const { useSettingsStore } = await import('../foundation/settingsStore');
  useSettingsStore.setState({ language: 'en' });
});
afterEach(() => {
  cleanup();
  win.dispose();
});

async function mount() {
  const { GreenAiView } = await import('./GreenAiView');
  render(
    <MemoryRouter>
      <GreenAiView />
    </MemoryRouter>,
  );
  return screen.findByTestId('green-ai');
}

const greenCells = () =>
  [...screen.getByTestId('green-servers').querySelectorAll('[data-saved]')].map(
    (cell) => cell.getAttribute('data-saved') === 'true',
  );

describe('GreenAiView', () => {
  it('projects a year at scale for a user without savings, and follows the sliders', async () => {
    await mount();
    expect(screen.queryByRole('button', { name: 'Personal' })).toBeNull();
    expect(screen.getByTestId('green-compression').textContent).toContain('KESTREL compresses 91% of every prompt');
    expect(screen.getByTestId('green-comparison').textContent).toContain('14,600 kWh / år');
    expect(screen.getByTestId('green-comparison').textContent).toContain('1,314 kWh / år');
    expect(greenCells().filter(Boolean)).toHaveLength(3);
    expect(greenCells()).toHaveLength(16);
    await waitFor(() => expect(screen.getByTestId('green-hero-co2').textContent).toBe('9,565.9kg CO₂'), {
      timeout: 5_000,
    });

    fireEvent.change(screen.getByRole('slider', { name: 'AI requests per day' }), { target: { value: '1000000' } });
    expect(greenCells().every(Boolean)).toBe(true);
  });

  it('draws the cells the service asks for and rounds its compression ratio', async () => {
    win.routes.set('GET /api/green-ai/formulas', () =>
      httpResponse(200, { formulas: { 'servers-per-figure': 20, 'compression-ratio-default': 0.875 } }),
    );
    await mount();
    expect(greenCells()).toHaveLength(20);
    expect(screen.getByTestId('green-servers').parentElement!.textContent).toContain(
      '/ 20 of 16 servers in a small data hall',
    );
    expect(screen.getByTestId('green-compression').textContent).toContain('88%');
    expect(screen.getByText('88% reduction')).toBeTruthy();
  });

  it('offers the personal figures once tokens are saved, staying at scale until the user switches', async () => {
    const { useChatStore } = await import('../foundation/chatStore');
    await mount();
    act(() => useChatStore.setState({ totalTokensSaved: 500 }));
    const personal = await screen.findByRole('button', { name: 'Personal' });
    expect(screen.queryByTestId('green-personal')).toBeNull();
    expect(screen.getByText('Annual savings — at this scale')).toBeTruthy();

    fireEvent.click(personal);
    const tiles = screen.getByTestId('green-personal').textContent;
    for (const text of ['0.50 Wh', '2.3 mL', '0.36 g', '0.0000', '500 tokens compressed across 0 conversations'])
      expect(tiles).toContain(text);
    expect(screen.getByText('Your savings so far')).toBeTruthy();
    await waitFor(() => expect(screen.getByTestId('green-hero-co2').textContent).toBe('0.4 g'), { timeout: 5_000 });
  });
});
