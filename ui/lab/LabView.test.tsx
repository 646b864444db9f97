// The lab screen on the fake host: what it selects and shows, a run with its result and history,
// and cancelling from a view opened anew.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';
import { httpResponse } from '../host/fakeHost';
import { openTestWindow, setUserId, type TestWindow } from '../foundation/testWindow';

let win: TestWindow;
afterEach(() => {
  cleanup();
  win?.dispose();
});

async function openView(language: 'en' | 'nb' = 'en') {
  win = await openTestWindow();
  // The database set-up seeds the built-in tests, as the frame arranges in every window.
  (await import('../foundation/ports')).provideLabSeeder(async () => (await import('./seed')).seedLabTestDefinitions);
  const { getDb } = await import('../foundation/db');
  await getDb();
  setUserId(win.sql, 'u1');
  const { useSettingsStore } = await import('../foundation/settingsStore');
  useSettingsStore.getState().setLanguage(language);
  const { LabView } = await import('./LabView');
  const { useLabStore } = await import('./labStore');
  const view = render(<LabView />);
  await screen.findByText(language === 'nb' ? 'Velg en test' : 'Choose a test');
  return { view, LabView, useLabStore, useSettingsStore };
}

it('selects the first ready test and shows its cost; the health probe has no cost box or source button', async () => {
  await openView();
  expect(screen.getByRole('button', { expanded: false }).textContent).toContain('KESTREL compression savings · ~30s');
  expect(screen.getByText('Estimated cost:')).toBeTruthy();
  expect(screen.getByText('View source')).toBeTruthy();

  fireEvent.click(screen.getByRole('button', { expanded: false }));
  fireEvent.click(screen.getByText('KESTREL health-check'));
  expect(screen.queryByText('Estimated cost:')).toBeNull();
  expect(screen.queryByText('View source')).toBeNull();
});

it('runs the health probe: status, duration, output and the recent run, without a verdict box', async () => {
  const { useLabStore } = await openView();
  win.host.scriptHttp(() => httpResponse(200, 'ok'));
  act(() => useLabStore.getState().setSelectedTestId('kestrel-health-check'));
  fireEvent.click(await screen.findByRole('button', { name: 'Run Test — KESTREL health-check' }));
  await waitFor(() => expect(screen.getByTestId('lab-status').textContent).toMatch(/^Passed/));
  expect(screen.queryByTestId('lab-verdict')).toBeNull();
  expect(screen.getByTestId('lab-output').textContent).toContain('KESTREL health-check\nendpoint: ');
  await waitFor(() => expect(screen.getByTestId('lab-history').children).toHaveLength(1));
});

it('shows the verdict of a failed in-app run in Norwegian, and a reopened view can still cancel', async () => {
  const { useLabStore, LabView, view } = await openView('nb');
  fireEvent.click(screen.getByRole('button', { name: /^Kjør test — / }));
  // No proxy key: the run ends at once with the helpers' message as verdict.
  await waitFor(() => expect(screen.getByTestId('lab-verdict').textContent).toContain('CORVINA_API_KEY missing'));
  expect(screen.getByTestId('lab-status').textContent).toMatch(/^Feilet/);

  const signal = useLabStore.getState().beginRun();
  act(() => useLabStore.getState().setRunning(true));
  view.unmount();
  render(<LabView />);
  fireEvent.click(await screen.findByRole('button', { name: 'Avbryt' }));
  expect(signal.aborted).toBe(true);
});

it('shows only the empty-catalogue text when no test is listed', async () => {
  win = await openTestWindow();
  // The database set-up seeds the built-in tests, as the frame arranges in every window.
  (await import('../foundation/ports')).provideLabSeeder(async () => (await import('./seed')).seedLabTestDefinitions);
  const { getDb } = await import('../foundation/db');
  const db = await getDb();
  await db.execute('UPDATE lab_test_definitions SET enabled = 0');
  const { LabView } = await import('./LabView');
  render(<LabView />);
  expect(await screen.findByText('No tests are currently available.')).toBeTruthy();
  expect(screen.queryByText('Corvina Lab')).toBeNull();
});
