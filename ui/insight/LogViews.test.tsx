import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import type { ReactElement } from 'react';
import { MemoryRouter, Route, Routes } from 'react-router';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openBillingWindow, type BillingWindow } from '../billing/testSupport';
import { setUserId } from '../foundation/testWindow';

// The first render of a test imports the window's modules afresh, which is slow on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

let win: BillingWindow;
let written: { path: string; contents: string }[];
let answer: string | null;
let writeFailure: string | null;

const auditRows = () =>
  win.sql.connection().prepare('SELECT category, action, details FROM audit_log ORDER BY ts').all();

beforeEach(async () => {
  vi.useFakeTimers({ toFake: ['Date'], now: new Date('2026-12-17T03:00:00.000Z') });
  win = await openBillingWindow();
  await (await import('../foundation/db')).getDb();
  written = [];
  answer = '/home/u/log.csv';
  writeFailure = null;
  win.host.handle('plugin:dialog|save', ({ options }) => {
    expect(options.filters).toEqual([{ name: 'CSV', extensions: ['csv'] }]);
    written.push({ path: 'dialog', contents: options.defaultPath ?? '' });
    return answer;
  });
  win.host.handle('write_text_file', ({ path, contents }) => {
    if (writeFailure) throw writeFailure;
    written.push({ path, contents });
    return null;
  });
  const { useSettingsStore } = await import('../foundation/settingsStore');
  useSettingsStore.setState({ language: 'en', currency: 'nok', usdRates: { NOK: 10, SEK: 9.7, DKK: 6.55, EUR: 0.88 } });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  win.dispose();
});

function show(element: ReactElement, path = '/') {
  return render(
    <MemoryRouter initialEntries={[path]}>
      <Routes>
        <Route path={path} element={element} />
        <Route path="*" element={<p data-testid="elsewhere">elsewhere</p>} />
      </Routes>
    </MemoryRouter>,
  );
}

function seedMessages() {
  const db = win.sql.connection();
  db.prepare(
    "INSERT INTO conversations (id, title, created_at, updated_at, user_id) VALUES ('c1', 'Trip', 't', 't', 'u1')",
  ).run();
  const insert = db.prepare(
    `INSERT INTO messages (id, conv_id, role, content, ts, user_id, model_used, original_tokens, compressed_tokens,
       recall_count, customer_charge, recall_keywords) VALUES (?, 'c1', 'assistant', 'text', ?, 'u1', ?, ?, ?, ?, ?, ?)`,
  );
  insert.run('m1', '2026-12-14T16:31:00.000Z', 'gpt "4o"', 4600, 1200, 2, 0.5, 'oslo, bergen');
  insert.run('m2', '2026-12-13T10:00:00.000Z', null, 100, 150, 0, 0, null);
}

describe('RequestLog', () => {
  it('shows the answers in the display currency and exports USD through the save dialog', async () => {
    setUserId(win.sql, 'u1');
    seedMessages();
    const { RequestLog } = await import('./LogViews');
    show(<RequestLog />);
    const table = await screen.findByTestId('request-log-table');
    const lines = [...table.querySelectorAll('tbody tr')].map((tr) => tr.textContent);
    expect(lines[0]).toContain('gpt "4o"');
    expect(lines[0]).toContain('1,200 / 3,400');
    expect(lines[0]).toContain('5.0000 NOK');
    expect(lines[1]).toContain('150 / 0');
    expect(lines[1]).toContain('—');

    fireEvent.click(screen.getByRole('button', { name: 'Export CSV' }));
    await waitFor(() =>
      expect(auditRows()).toEqual([{ category: 'export', action: 'export.csv.requests', details: 'rows=2' }]),
    );
    expect(written).toEqual([
      { path: 'dialog', contents: 'forespørsels-logg-2026-12-17.csv' },
      {
        path: '/home/u/log.csv',
        contents:
          'timestamp,model,tokens_in,tokens_out,recall,cost_usd\n' +
          '2026-12-14T16:31:00.000Z,"gpt ""4o""",1200,3400,2,0.500000\n' +
          '2026-12-13T10:00:00.000Z,"—",150,0,0,0.000000',
      },
    ]);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('shows the empty text and a disabled export while signed out', async () => {
    seedMessages();
    const { RequestLog } = await import('./LogViews');
    show(<RequestLog />);
    expect(await screen.findByText('No requests yet')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Export CSV' })).toHaveProperty('disabled', true);
  });
});

describe('AuditLog', () => {
  it('labels known categories, shows unknown ones as they are, and does not list its own export', async () => {
    setUserId(win.sql, 'u1');
    const insert = win.sql
      .connection()
      .prepare("INSERT INTO audit_log (id, user_id, category, action, details, ts) VALUES (?, 'u1', ?, ?, ?, ?)");
    insert.run('a1', 'auth', 'auth.login.success', null, '2026-12-14T16:31:09.000Z');
    insert.run('a2', 'billing', 'billing.x', '=1+1', '2026-12-15T16:31:09.000Z');
    const { AuditLog } = await import('./LogViews');
    show(<AuditLog />);
    const table = await screen.findByTestId('audit-log-table');
    const cells = [...table.querySelectorAll('tbody tr')].map((tr) =>
      [...tr.querySelectorAll('td')].slice(1).map((td) => td.textContent),
    );
    expect(cells).toEqual([
      ['billing', 'billing.x', '=1+1'],
      ['Authentication', 'auth.login.success', '—'],
    ]);
    expect(table.querySelector('[data-category=billing]')!.className).not.toMatch(/corvina-/);

    fireEvent.click(screen.getByRole('button', { name: 'Export CSV' }));
    await waitFor(() => expect(auditRows()).toHaveLength(3));
    expect(written[1].contents).toBe(
      'timestamp,category,action,details\n' +
        `2026-12-15T16:31:09.000Z,billing,billing.x,"'=1+1"\n` +
        '2026-12-14T16:31:09.000Z,auth,auth.login.success,""',
    );
    expect(auditRows()[2]).toEqual({ category: 'export', action: 'export.csv.audit', details: 'rows=2' });
    expect(table.querySelectorAll('tbody tr')).toHaveLength(2);
  });

  it('writes and records nothing on a cancel, and shows a failed write without recording it', async () => {
    setUserId(win.sql, 'u1');
    win.sql
      .connection()
      .prepare(
        "INSERT INTO audit_log (id, user_id, category, action, details, ts) VALUES ('a', 'u1', 'auth', 'x', null, 't')",
      )
      .run();
    const { AuditLog } = await import('./LogViews');
    show(<AuditLog />);
    await screen.findByTestId('audit-log-table');
    const button = screen.getByRole('button', { name: 'Export CSV' });

    answer = null;
    fireEvent.click(button);
    await waitFor(() => expect(written).toHaveLength(1));
    expect(screen.queryByRole('alert')).toBeNull();

    answer = '/root/x.csv';
    writeFailure = 'Failed to write /root/x.csv: Permission denied';
    fireEvent.click(button);
    expect((await screen.findByRole('alert')).textContent).toBe('Failed to write /root/x.csv: Permission denied');
    expect(auditRows()).toHaveLength(1);
    expect(screen.getByTestId('audit-log-table')).toBeTruthy();
  });
});

describe('RecallLog', () => {
  it('lists answers that recalled, with their conversation, snippet and keyword chips', async () => {
    setUserId(win.sql, 'u1');
    seedMessages();
    const { RecallLog } = await import('./LogViews');
    show(<RecallLog />);
    const table = await screen.findByTestId('recall-log-table');
    expect(table.querySelectorAll('tbody tr')).toHaveLength(1);
    expect(table.textContent).toContain('Trip');
    expect([...table.querySelectorAll('tbody span')].map((s) => s.textContent)).toEqual(['oslo', 'bergen']);

    fireEvent.click(screen.getByRole('button', { name: 'Export CSV' }));
    await waitFor(() => expect(written).toHaveLength(2));
    expect(written[0].contents).toBe('recall-detaljer-2026-12-17.csv');
    expect(written[1].contents).toBe(
      'timestamp,conversation,recall_count,keywords\n2026-12-14T16:31:00.000Z,"Trip",2,"oslo; bergen"',
    );
  });
});

describe('hubs', () => {
  it('leads from each log card to its route', async () => {
    const { LogsHub } = await import('./Hubs');
    show(<LogsHub />);
    expect(screen.getByRole('heading', { name: 'Logs' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: /Audit log/ }));
    expect(await screen.findByTestId('elsewhere')).toBeTruthy();
  });

  it('offers the five reports, none of them marked coming soon', async () => {
    const { ReportsHub } = await import('./Hubs');
    show(<ReportsHub />);
    const cards = screen.getAllByRole('button');
    expect(cards).toHaveLength(5);
    expect(cards.every((card) => !(card as HTMLButtonElement).disabled)).toBe(true);
    expect(screen.queryByText('Coming soon')).toBeNull();
    expect(cards[4].textContent).toContain('Compliance Export (XBRL)');
  });
});
