// Test support of the PDF reports: the bundled fonts read from disk where the page would fetch them,
// the text of a PDF as pdf.js extracts it, page by page, and the window of a report view's tests.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { cleanup } from '@testing-library/react';
import { afterEach, beforeEach, vi } from 'vitest';
import { openBillingWindow, type BillingWindow } from '../billing/testSupport';
import { setUserId } from '../foundation/testWindow';

const UI_ROOT = join(import.meta.dirname, '..');

// Answers the page's fetch of a bundled file (a path from the web root) with the file itself.
export function serveBundledFiles(): void {
  vi.stubGlobal('fetch', async (input: string | URL) => {
    const path = typeof input === 'string' ? input : input.pathname;
    try {
      return new Response(readFileSync(join(UI_ROOT, path.replace(/^\//, ''))));
    } catch {
      return new Response('missing', { status: 404 });
    }
  });
}

export async function pdfPageTexts(bytes: Uint8Array): Promise<string[]> {
  const { getDocument } = await import('pdfjs-dist/legacy/build/pdf.mjs');
  const doc = await getDocument({ data: bytes.slice(), isEvalSupported: false, useSystemFonts: false }).promise;
  try {
    const pages: string[] = [];
    for (let n = 1; n <= doc.numPages; n += 1) {
      const content = await (await doc.getPage(n)).getTextContent();
      pages.push(content.items.map((item) => ('str' in item ? item.str : '')).join('\n'));
    }
    return pages;
  } finally {
    await doc.destroy();
  }
}

// The usage history of the report screens' tests, by the window each call asks for: the month so far,
// the last 365 days (by month) and the last 30 days (by day). The clock must stand at 2026-12-14.
export function usageHistoryBody(url: string): unknown {
  const query = new URL(url).searchParams;
  if (query.get('period') === 'month') {
    return {
      periods: [{ date: '2026-11', request_count: 5000, tokens_used: 2500000, customer_charge_usd: 2 }],
      summary: {
        total_requests: 5000,
        total_tokens_used: 2500000,
        total_spent_usd: 2,
        total_energy_kwh: 2.5,
        total_co2_kg: 1.8,
        total_water_liters: 11.5,
        total_gpu_hours: 3.5,
        total_datacenter_area_m2: 0.0000156,
      },
    };
  }
  if (query.get('from') === '2026-12-01') {
    return {
      periods: [{ date: '2026-12-01', request_count: 1234, tokens_used: 1234567, customer_charge_usd: 0.5 }],
      summary: {
        total_requests: 1234,
        total_tokens_used: 1234567,
        total_spent_usd: 0.5,
        total_customer_savings_usd: 0.25,
        total_savings_pct: 33.333,
      },
    };
  }
  if (query.get('from') === '2026-11-14') {
    return {
      periods: [
        { date: '2026-12-01', request_count: 3, tokens_used: 300, customer_charge_usd: 0.03 },
        { date: '2026-12-02', request_count: 4, tokens_used: 400, customer_charge_usd: 0.04 },
      ],
    };
  }
  return {};
}

// The window of a report view's tests: a signed-in user with an English interface, the save dialog
// answering `fx.answer` (null: cancelled) and every binary write recorded. Registers its own hooks.
export interface ReportViewFixture {
  win: BillingWindow;
  written: { path: string; contents: number[] }[];
  saveOptions: unknown[];
  answer: string | null;
  auditRows: () => { action: string; details: string }[];
}

export function reportViewFixture(savePath: string): ReportViewFixture {
  const fx = {
    written: [],
    saveOptions: [],
    answer: savePath,
    auditRows: () =>
      fx.win.sql.connection().prepare('SELECT action, details FROM audit_log').all() as {
        action: string;
        details: string;
      }[],
  } as unknown as ReportViewFixture;
  beforeEach(async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-12-14T10:00:00'));
    serveBundledFiles();
    fx.win = await openBillingWindow();
    await (await import('../foundation/db')).getDb();
    setUserId(fx.win.sql, 'u1');
    fx.written = [];
    fx.saveOptions = [];
    fx.answer = savePath;
    fx.win.host.handle('plugin:dialog|save', ({ options }) => {
      fx.saveOptions.push(options);
      return fx.answer;
    });
    fx.win.host.handle('write_binary_file', (args) => {
      fx.written.push(args as { path: string; contents: number[] });
      return null;
    });
    const { useSettingsStore } = await import('../foundation/settingsStore');
    useSettingsStore.setState({ language: 'en', currency: 'usd', userName: 'Kari', userEmail: 'k@x.no' });
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });
  afterEach(() => {
    cleanup();
    fx.win.dispose();
    vi.useRealTimers();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });
  return fx;
}
