import { configure } from '@testing-library/dom';
import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openTestWindow, setUserId, type TestWindow } from '../foundation/testWindow';

// Loading, and building a PDF, take seconds on a busy machine.
configure({ asyncUtilTimeout: 20_000 });
vi.setConfig({ testTimeout: 60_000 });

let win: TestWindow;

function answer(ratio: number, tokensSaved: number, recall: number, keywords: string | null = null) {
  win.sql
    .connection()
    .prepare(
      `INSERT INTO messages (id, conv_id, role, content, ts, user_id, compression_ratio, tokens_saved, recall_count,
         recall_keywords, listprice_usd, customer_charge)
       VALUES (?, 'c', 'assistant', '', 't', 'u1', ?, ?, ?, ?, 0.01, 0.05)`,
    )
    .run(crypto.randomUUID(), ratio, tokensSaved, recall, keywords);
}

beforeEach(async () => {
  win = await openTestWindow();
  await (await import('../foundation/db')).getDb();
  win.sql
    .connection()
    .prepare("INSERT INTO conversations (id, title, created_at, updated_at, user_id) VALUES ('c', 'C', 't', 't', 'u1')")
    .run();
  setUserId(win.sql, 'u1');
  const { useSettingsStore } = await import('../foundation/settingsStore');
  useSettingsStore.setState({ language: 'en', currency: 'usd' });
});
afterEach(() => {
  cleanup();
  win.dispose();
});

async function mount() {
  const { KestrelReport } = await import('./KestrelReport');
  render(<KestrelReport />);
}

describe('KestrelReport', () => {
  it('counts a stored 35 and 0.35 alike, shows a best of 1 as 99% and never a negative net saving', async () => {
    answer(35, 1200, 0, 'alpha, beta,,alpha');
    answer(0.35, 300, 0);
    answer(1, 0, 0);
    answer(0, 0, 0);
    await mount();
    const text = (await screen.findByTestId('kestrel-report')).textContent;
    expect(text).toContain('57%Average compression ratio');
    expect(text).toContain('99%Best compression ratio');
    expect(text).toContain('1,500Tokens saved (total)');
    expect(text).toContain('0.00Avg memories per turn');
    expect(screen.getByTestId('kestrel-keywords').textContent).toBe('Top recall keywords#alpha2beta1');
    expect(screen.getByTestId('kestrel-saved').textContent).toBe('0.000000 USDNet saved');
    expect(screen.getByRole('button', { name: 'Generate PDF' })).toHaveProperty('disabled', false);
  });

  it('keeps the export disabled and shows the empty text while no tokens have been saved', async () => {
    answer(0.5, 0, 4, 'alpha');
    await mount();
    expect(
      await screen.findByText('No KESTREL data yet — KESTREL only activates with the Tamrik proxy enabled'),
    ).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Generate PDF' })).toHaveProperty('disabled', true);
  });
});
