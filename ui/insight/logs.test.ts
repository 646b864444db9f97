import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { openTestWindow, setUserId, type TestWindow } from '../foundation/testWindow';
import {
  auditLogCsv,
  formatLogTime,
  recallLogCsv,
  recallSnippet,
  requestLogCsv,
  requestLogRow,
  type RecallLogRow,
} from './logs';

describe('request log rows', () => {
  it.each([
    [
      'a full row',
      {
        ts: 't',
        model_used: 'gpt-4o',
        original_tokens: 1000,
        compressed_tokens: 300,
        recall_count: 2,
        customer_charge: 0.01,
      },
      ['t', 'gpt-4o', 300, 700, 2, 0.01],
    ],
    [
      'nulls',
      {
        ts: 't',
        model_used: null,
        original_tokens: null,
        compressed_tokens: null,
        recall_count: null,
        customer_charge: null,
      },
      ['t', '—', 0, 0, 0, 0],
    ],
    [
      'an empty model',
      { ts: 't', model_used: '', original_tokens: 10, compressed_tokens: null },
      ['t', '—', 0, 10, 0, 0],
    ],
    [
      'more compressed than original',
      { ts: 't', model_used: 'm', original_tokens: 100, compressed_tokens: 150 },
      ['t', 'm', 150, 0, 0, 0],
    ],
  ])('%s', (_name, row, expected) => {
    const r = requestLogRow(row);
    expect([r.ts, r.model, r.tokensIn, r.tokensOut, r.recall, r.costUsd]).toEqual(expected);
  });
});

describe('recall snippets', () => {
  const eighty = 'a'.repeat(80);
  it.each([
    ['**Bold** _and_ `code`\n\n> quote -- dash', 'Bold and code quote dash'],
    ['  # ** __ -- > ` \n\t ', ''],
    [eighty, eighty],
    [`## ${eighty}`, eighty],
    [`${eighty}b`, `${eighty}…`],
    // Counted in UTF-16 units: an emoji is two.
    [`${'é'.repeat(78)}😀`, `${'é'.repeat(78)}😀`],
    [`${'é'.repeat(79)}😀`, `${'é'.repeat(79)}\ud83d…`],
  ])('%j becomes %j', (content, snippet) => expect(recallSnippet(content)).toBe(snippet));
});

describe('CSV files', () => {
  it('writes the request log with quoted, guarded models and unconverted USD with six decimals', () => {
    const rows = [
      {
        ts: '2026-12-14T16:31:00.000Z',
        model: 'gpt "4o"',
        tokensIn: 1200,
        tokensOut: 3400,
        recall: 2,
        costUsd: 0.0123,
      },
      { ts: 't2', model: '=cmd()', tokensIn: 0, tokensOut: 0, recall: 0, costUsd: 0 },
    ];
    expect(requestLogCsv(rows)).toBe(
      'timestamp,model,tokens_in,tokens_out,recall,cost_usd\n' +
        '2026-12-14T16:31:00.000Z,"gpt ""4o""",1200,3400,2,0.012300\n' +
        `t2,"'=cmd()",0,0,0,0.000000`,
    );
  });

  it('writes the audit log with two quotes for missing details and guards outside text', () => {
    const events = [
      { id: '1', ts: 'a', category: 'export', action: 'export.csv.audit', details: 'rows=3' },
      { id: '2', ts: 'b', category: 'auth', action: 'auth.logout', details: null },
      { id: '3', ts: 'c', category: 'data', action: 'x', details: '@SUM(A1), "q"' },
    ];
    expect(auditLogCsv(events)).toBe(
      'timestamp,category,action,details\na,export,export.csv.audit,"rows=3"\nb,auth,auth.logout,""\n' +
        `c,data,x,"'@SUM(A1), ""q"""`,
    );
  });

  it('writes the recall log without snippets, keywords joined by "; "', () => {
    const rows: RecallLogRow[] = [
      { ts: 'a', conversationTitle: 'Trip, "Oslo"', snippet: 's', recallCount: 3, keywords: ['oslo', 'bergen'] },
      { ts: 'b', conversationTitle: '—', snippet: '', recallCount: 1, keywords: [] },
      { ts: 'c', conversationTitle: '+1', snippet: '', recallCount: 1, keywords: ['-x'] },
    ];
    expect(recallLogCsv(rows)).toBe(
      'timestamp,conversation,recall_count,keywords\na,"Trip, ""Oslo""",3,"oslo; bergen"\nb,"—",1,""\n' +
        `c,"'+1",1,"'-x"`,
    );
  });

  it('is only the header line when there are no rows', () => {
    expect(requestLogCsv([])).toBe('timestamp,model,tokens_in,tokens_out,recall,cost_usd');
  });
});

describe('log times', () => {
  it.each([
    ['nb', false, '14.12.2026, 17:31'],
    ['en', false, '12/14/2026, 05:31 PM'],
    ['nb', true, '14.12.2026, 17:31:09'],
  ])('in %s (seconds %s) read %s', (language, seconds, text) => {
    expect(formatLogTime('2026-12-14T16:31:09.000Z', language, seconds, 'Europe/Oslo')).toBe(text);
  });
  it('shows a text that is no timestamp as stored', () => {
    expect(formatLogTime('yesterday', 'en')).toBe('yesterday');
  });
});

describe('loading the logs', () => {
  let win: TestWindow;
  let logs: typeof import('./logs');
  beforeEach(async () => {
    win = await openTestWindow();
    await (await import('../foundation/db')).getDb();
    logs = await import('./logs');
    const db = win.sql.connection();
    db.prepare(
      "INSERT INTO conversations (id, title, created_at, updated_at, user_id) VALUES ('c1', 'Trip', 't', 't', 'u1'), ('c2', '', 't', 't', 'u1')",
    ).run();
    const insert = db.prepare(
      `INSERT INTO messages (id, conv_id, role, content, ts, user_id, model_used, original_tokens, compressed_tokens,
         recall_count, customer_charge, recall_keywords) VALUES (?, ?, ?, ?, ?, ?, 'm', 10, 5, ?, 0.5, ?)`,
    );
    // A message can outlive its conversation (rows kept from before the link was enforced).
    db.pragma('foreign_keys = OFF');
    db.transaction(() => {
      for (let i = 0; i < 1100; i++) {
        const ts = new Date(Date.UTC(2026, 0, 1) + i * 60_000).toISOString();
        insert.run(`a${i}`, 'c1', 'assistant', `answer ${i}`, ts, 'u1', i % 2, i % 2 ? 'oslo, bergen' : null);
      }
      insert.run('gone', 'deleted', 'assistant', '**x**', '2027-01-01T00:00:00.000Z', 'u1', 4, '["a","b"]');
      insert.run('untitled', 'c2', 'assistant', '', '2027-01-02T00:00:00.000Z', 'u1', 1, null);
      insert.run('q', 'c1', 'user', 'question', '2027-01-03T00:00:00.000Z', 'u1', 9, null);
      insert.run('other', 'c1', 'assistant', 'theirs', '2027-01-04T00:00:00.000Z', 'u2', 9, null);
    })();
    db.pragma('foreign_keys = ON');
  });
  afterEach(() => win.dispose());

  it('gives no rows while signed out', async () => {
    expect(await logs.loadRequestLog()).toEqual([]);
    expect(await logs.loadRecallLog()).toEqual([]);
  });

  it('lists the newest 500 answers of the signed-in user', async () => {
    setUserId(win.sql, 'u1');
    const rows = await logs.loadRequestLog();
    expect(rows).toHaveLength(500);
    expect(rows.slice(0, 3).map((r) => r.ts)).toEqual([
      '2027-01-02T00:00:00.000Z',
      '2027-01-01T00:00:00.000Z',
      new Date(Date.UTC(2026, 0, 1) + 1099 * 60_000).toISOString(),
    ]);
    expect(rows.at(-1)!.ts).toBe(new Date(Date.UTC(2026, 0, 1) + 602 * 60_000).toISOString());
  });

  it('lists the newest answers that recalled, titled "—" when the conversation is gone or untitled', async () => {
    setUserId(win.sql, 'u1');
    const rows = await logs.loadRecallLog();
    // 550 recalling answers of the first set, and the two newer ones.
    expect(rows).toHaveLength(552);
    expect(rows.slice(0, 3)).toEqual([
      { ts: '2027-01-02T00:00:00.000Z', conversationTitle: '—', snippet: '', recallCount: 1, keywords: [] },
      { ts: '2027-01-01T00:00:00.000Z', conversationTitle: '—', snippet: 'x', recallCount: 4, keywords: ['a', 'b'] },
      {
        ts: new Date(Date.UTC(2026, 0, 1) + 1099 * 60_000).toISOString(),
        conversationTitle: 'Trip',
        snippet: 'answer 1099',
        recallCount: 1,
        keywords: ['oslo', 'bergen'],
      },
    ]);
  });
});
