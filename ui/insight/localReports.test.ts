import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { openTestWindow, setUserId, type TestWindow } from '../foundation/testWindow';
import { countKeywords, providerForModel } from './localReports';

const catalogue = [
  { id: 'gpt-4o', provider: 'openai' },
  { id: 'gpt-4o-mini', provider: 'openai-mini' },
  { id: 'claude', provider: '' },
];

describe('provider look-up', () => {
  it.each([
    ['gpt-4o', 'openai'],
    ['gpt-4o-2024-08-06', 'openai'],
    ['gpt-4o-mini-2024-07-18', 'openai-mini'],
    ['claude-3-opus', '—'],
    ['mistral-large', '—'],
  ])('%s belongs to %s', (model, provider) => expect(providerForModel(model, catalogue)).toBe(provider));
});

describe('keyword reader', () => {
  it.each([
    [
      ['oslo, bergen', 'oslo'],
      [
        ['oslo', 2],
        ['bergen', 1],
      ],
    ],
    [
      ['["x","y"]', 'y, ,y'],
      [
        ['y', 3],
        ['x', 1],
      ],
    ],
    [
      ['[not json', 'a'],
      [
        ['[not json', 1],
        ['a', 1],
      ],
    ],
    [
      ['b,a', 'a,b'],
      [
        ['b', 2],
        ['a', 2],
      ],
    ],
  ])('%j counts %j', (values, counted) => expect(countKeywords(values)).toEqual(counted));
  it('keeps the ten most frequent', () => {
    expect(countKeywords([Array.from({ length: 12 }, (_, i) => `k${i}`).join(',')])).toHaveLength(10);
  });
});

describe('local report figures', () => {
  let win: TestWindow;
  let reports: typeof import('./localReports');
  beforeEach(async () => {
    win = await openTestWindow();
    await (await import('../foundation/db')).getDb();
    reports = await import('./localReports');
    const db = win.sql.connection();
    db.prepare(
      "INSERT INTO conversations (id, title, created_at, updated_at, user_id) VALUES ('c', 'C', 't', 't', 'u1')",
    ).run();
    db.prepare(
      "INSERT INTO models (id, name, provider, provider_key, input_price_per_1k, output_price_per_1k, updated_at) VALUES ('gpt-4o', 'GPT-4o', 'openai', 'OPENAI', 0, 0, 't')",
    ).run();
    const insert = db.prepare(
      `INSERT INTO messages (id, conv_id, role, content, ts, user_id, model_used, compressed_tokens, customer_charge,
         customer_savings, compression_ratio, tokens_saved, recall_count, listprice_usd, cost_without_corvina, recall_keywords)
       VALUES (?, 'c', ?, '', 't', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    );
    insert.run('m1', 'assistant', 'u1', 'gpt-4o-2024', 100, 0.1, 0.2, 0.5, 10, 2, 0, 1.0, 'oslo,bergen');
    insert.run('m2', 'assistant', 'u1', 'gpt-4o-2024', 50, 0.1, 0.1, 80, 5, 0, 0.4, 9.0, null);
    insert.run('m3', 'assistant', 'u1', 'mystery', 10, 0, 0, 0, 0, 1, 0, 0, '["oslo"]');
    insert.run('m4', 'assistant', 'u1', '', 1, 1, 1, 0, 0, 0, 0, 0, null);
    insert.run('m5', 'user', 'u1', null, 0, 0, 0, 0, 0, 0, 0, 0, 'oslo');
    insert.run('m6', 'assistant', 'u2', 'gpt-4o', 999, 9, 9, 0.9, 9, 9, 9, 9, 'other');
  });
  afterEach(() => win.dispose());

  it('gives nothing while signed out', async () => {
    expect(await reports.loadModelUsage()).toEqual([]);
    expect(await reports.loadKestrelStats()).toEqual(reports.emptyKestrelStats());
  });

  it('groups the answers by model with the provider and share', async () => {
    setUserId(win.sql, 'u1');
    const rows = await reports.loadModelUsage();
    expect(rows.map((r) => [r.model, r.provider, r.requestCount, r.tokensUsed])).toEqual([
      ['gpt-4o-2024', 'openai', 2, 150],
      ['mystery', '—', 1, 10],
    ]);
    expect(rows[0].sharePct).toBeCloseTo(66.667, 2);
  });

  it('falls back to the cost without the proxy where the list price is 0', async () => {
    setUserId(win.sql, 'u1');
    const stats = await reports.loadKestrelStats();
    // m1 has no list price stored (0): its cost without the proxy, 1.0; m2 its list price 0.4, not 9.0.
    expect(stats.roiBaselineUsd).toBeCloseTo(1.4, 9);
    expect(stats.roiWithCorvinaUsd).toBeCloseTo(1.2, 9);
    expect(stats.compressionAvg).toBeCloseTo((0.5 + 0.8) / 2, 9);
    expect(stats.compressionBest).toBeCloseTo(0.8, 9);
    expect([stats.tokensSavedTotal, stats.recallTotal, stats.recallTurns]).toEqual([15, 3, 2]);
    expect(stats.topKeywords).toEqual([
      ['oslo', 3],
      ['bergen', 1],
    ]);
  });
});
