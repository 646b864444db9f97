import { configure } from '@testing-library/dom';
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openTestWindow, setUserId, type TestWindow } from '../foundation/testWindow';
import { serveBundledFiles } from './reportTestSupport';

// Loading, and building a PDF, take seconds on a busy machine.
configure({ asyncUtilTimeout: 20_000 });
vi.setConfig({ testTimeout: 60_000 });

let win: TestWindow;
let written: string[];

const auditRows = () =>
  win.sql.connection().prepare('SELECT action, details FROM audit_log').all() as { action: string; details: string }[];

function answer(id: string, model: string | null, tokens: number, user = 'u1') {
  win.sql
    .connection()
    .prepare(
      `INSERT INTO messages (id, conv_id, role, content, ts, user_id, model_used, compressed_tokens, customer_charge, customer_savings)
       VALUES (?, 'c', 'assistant', '', 't', ?, ?, ?, 0.01, 0.02)`,
    )
    .run(id, user, model, tokens);
}

beforeEach(async () => {
  serveBundledFiles();
  win = await openTestWindow();
  await (await import('../foundation/db')).getDb();
  const db = win.sql.connection();
  db.prepare(
    "INSERT INTO conversations (id, title, created_at, updated_at, user_id) VALUES ('c', 'C', 't', 't', 'u1')",
  ).run();
  db.prepare(
    "INSERT INTO models (id, name, provider, provider_key, input_price_per_1k, output_price_per_1k, updated_at) VALUES ('gpt-4o', 'GPT-4o', 'OpenAI', 'openai', 0, 0, 't')",
  ).run();
  written = [];
  win.host.handle('plugin:dialog|save', () => '/home/u/models.pdf');
  win.host.handle('write_binary_file', ({ path }) => {
    written.push(path);
    return null;
  });
  const { useSettingsStore } = await import('../foundation/settingsStore');
  useSettingsStore.setState({ language: 'en', currency: 'usd', userName: 'Kari' });
});
afterEach(() => {
  cleanup();
  win.dispose();
  vi.unstubAllGlobals();
});

async function mount() {
  const { ModelsReport } = await import('./ModelsReport');
  render(<ModelsReport />);
}

describe('ModelsReport', () => {
  it('lists the models of the signed-in user by requests, with provider and share, and writes the PDF', async () => {
    setUserId(win.sql, 'u1');
    answer('a1', 'gpt-4o-2024-08-06', 1500);
    answer('a2', 'gpt-4o-2024-08-06', 500);
    answer('a3', 'mystery-model', 10);
    answer('a4', '', 99);
    answer('a5', null, 99);
    answer('b1', 'other-user-model', 5, 'u2');
    await mount();
    const table = await screen.findByTestId('models-table');
    expect([...table.querySelectorAll('tbody tr')].map((row) => row.textContent)).toEqual([
      'gpt-4o-2024-08-06OpenAI22,0000.020000 USD0.040000 USD66.7 %',
      'mystery-model—1100.010000 USD0.020000 USD33.3 %',
    ]);
    fireEvent.click(screen.getByRole('button', { name: 'Generate PDF' }));
    expect((await screen.findByTestId('report-saved')).textContent).toBe('Saved to: /home/u/models.pdf');
    expect(written).toEqual(['/home/u/models.pdf']);
    await waitFor(() => expect(auditRows()).toEqual([{ action: 'export.pdf.models', details: 'rows=2' }]));
  });

  it('shows the empty text with the export disabled when nobody is signed in', async () => {
    answer('a1', 'gpt-4o', 10);
    await mount();
    expect(await screen.findByText('No model usage yet — start a chat to populate this report')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Generate PDF' })).toHaveProperty('disabled', true);
  });
});
