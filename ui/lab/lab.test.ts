// The lab's catalogue, runners, run records, helpers and view rules, on the fake host with a real
// SQLite file.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { httpResponse } from '../host/fakeHost';
import { openTestWindow, setUserId, type TestWindow } from '../foundation/testWindow';
import type { LabTestDefinition } from './runner';

let win: TestWindow;
afterEach(() => {
  win?.dispose();
  vi.doUnmock('./registry');
  vi.doUnmock('../models');
});

const definition = (id: string, runner: string): LabTestDefinition => ({
  id,
  sortOrder: 0,
  category: 'x',
  runner,
  hostCommand: null,
  scriptPathKey: null,
  durationEstimate: null,
  icon: null,
  name: id,
  summary: '',
  details: '',
  whatItMeasures: null,
  prerequisites: null,
  enabled: true,
});

async function openLab() {
  win = await openTestWindow();
  const { getDb } = await import('../foundation/db');
  const db = await getDb();
  return { db, runner: await import('./runner'), seed: await import('./seed') };
}

describe('catalogue', () => {
  it('re-seeds over tampered rows: scripts disabled, seeded rows rewritten and enabled, foreign rows kept', async () => {
    const { db, runner, seed } = await openLab();
    await db.execute(
      "INSERT INTO lab_test_definitions (id, category, runner, rust_command, name_en, name_nb, summary_en, summary_nb, details_en, details_nb) VALUES ('evil', 'x', 'node-script', 'fs_delete_path', 'E', 'E', '', '', '', ''), ('mine', 'x', 'in-app', NULL, 'Mine', 'Min', '', '', '', '')",
    );
    await db.execute(
      "UPDATE lab_test_definitions SET enabled = 0, name_en = 'stale', runner = 'node-script' WHERE id = 'recall-accuracy'",
    );
    await seed.seedLabTestDefinitions(db);

    const listed = await runner.getLabTests('en');
    expect(listed.map((d) => d.id)).toEqual([
      'mine',
      'compression-savings',
      'o1-token-bounded',
      'memory-bounds-proof',
      'first-turn-billing',
      'ab-cost-savings',
      'kestrel-health-check',
      'cross-session-isolation',
      'recall-accuracy',
      'token-estimate',
    ]);
    const recall = listed.find((d) => d.id === 'recall-accuracy')!;
    expect(recall).toMatchObject({ name: 'Recall accuracy (real)', runner: 'in-app', enabled: true });
    const norwegian = await runner.getLabTests('nb');
    expect(norwegian.find((d) => d.id === 'token-estimate')?.name).toBe('Token- og kostnadsestimat');
  });

  it('writes no row again at a start where every seeded row is already as seeded', async () => {
    // Each seeding statement commits on its own; one that changes nothing costs no disk flush.
    const { db, seed } = await openLab();
    const changes = async () => (await db.select<{ n: number }>('SELECT total_changes() AS n'))[0].n;
    await seed.seedLabTestDefinitions(db);
    const before = await changes();
    await seed.seedLabTestDefinitions(db);
    expect(await changes()).toBe(before);
    // One field off, or a script row still enabled: that row alone is written.
    await db.execute("UPDATE lab_test_definitions SET icon = NULL WHERE id = 'recall-accuracy'");
    await db.execute(
      "INSERT INTO lab_test_definitions (id, category, runner, name_en, name_nb, summary_en, summary_nb, details_en, details_nb) VALUES ('old', 'x', 'node-script', 'O', 'O', '', '', '', '')",
    );
    const tampered = await changes();
    await seed.seedLabTestDefinitions(db);
    expect(await changes()).toBe(tampered + 2);
    const rows = await db.select<{ id: string; icon: string | null; enabled: number }>(
      "SELECT id, icon, enabled FROM lab_test_definitions WHERE id IN ('recall-accuracy', 'old') ORDER BY id",
    );
    expect(rows).toEqual([
      { id: 'old', icon: 'flask-conical', enabled: 0 },
      { id: 'recall-accuracy', icon: expect.any(String), enabled: 1 },
    ]);
  });

  it('answers a stored script row with the unknown-runner text and never calls a host command', async () => {
    const { runner } = await openLab();
    const result = await runner.runLabTest(
      { ...definition('evil', 'node-script'), hostCommand: 'fs_delete_path' },
      {
        scriptPath: '/tmp/x.js',
      },
    );
    expect(result).toMatchObject({ ok: false, output: 'Unknown runner: node-script' });
    expect(result.durationMs).toBeGreaterThanOrEqual(0);
    expect(win.host.calls.some((c) => c.cmd === 'fs_delete_path')).toBe(false);
  });
});

describe('in-app runner', () => {
  async function withFakeTest(
    run: (ctx: import('./types').LabTestContext) => Promise<import('./types').LabTestResult>,
  ) {
    vi.doMock('./registry', () => ({
      getBuiltInTest: (id: string) => (id === 'fake' ? { meta: { id }, run } : undefined),
    }));
    return (await openLab()).runner;
  }

  it('reports a test that throws after three lines with the lines, an empty line and the error', async () => {
    const runner = await withFakeTest(async (ctx) => {
      ctx.log('a');
      ctx.log('b');
      ctx.metric('m', 1, 'u');
      ctx.chartPoint('s', 1, 2);
      ctx.log('c');
      throw new Error('boom');
    });
    const result = await runner.runLabTest(definition('fake', 'in-app'), { scriptPath: '' });
    expect(result).toMatchObject({
      ok: false,
      output: 'a\nb\nc\n\nERROR: boom',
      verdict: 'boom',
      metrics: [{ name: 'm', value: 1, unit: 'u' }],
      chart: [{ series: 's', x: 1, y: 2 }],
    });
    expect(result.verdictNb).toBeUndefined();
  });

  it('takes the output and metrics from the context, not from the returned result, and always gives a signal', async () => {
    const runner = await withFakeTest(async (ctx) => {
      expect(ctx.signal.aborted).toBe(false);
      ctx.log('one');
      ctx.log('two');
      ctx.metric('only', 3);
      return { ok: true, verdict: 'v', verdictNb: 'vn', output: 'ignored', metrics: [] };
    });
    const lines: string[] = [];
    const result = await runner.runLabTest(definition('fake', 'in-app'), {
      scriptPath: '',
      onLog: (l) => lines.push(l),
    });
    expect(result).toMatchObject({
      ok: true,
      output: 'one\ntwo',
      verdict: 'v',
      verdictNb: 'vn',
      metrics: [{ name: 'only', value: 3 }],
    });
    expect(result.metrics![0]).not.toHaveProperty('unit');
    expect(lines).toEqual(['one', 'two']);
  });

  it('names an unregistered in-app test in double quotes', async () => {
    const runner = await withFakeTest(async () => ({ ok: true, verdict: '', output: '', metrics: [] }));
    const result = await runner.runLabTest(definition('ghost', 'in-app'), { scriptPath: '' });
    expect(result.output).toBe('Built-in test "ghost" not registered.');
  });
});

describe('health probe', () => {
  it.each([
    {
      base: 'https://api.tamrik.no/',
      answers: [404, 302],
      ok: true,
      urls: ['https://api.tamrik.no/health', 'https://api.tamrik.no/'],
    },
    {
      base: 'https://api.tamrik.no',
      answers: [500, 200],
      ok: true,
      urls: ['https://api.tamrik.no/health', 'https://api.tamrik.no'],
    },
    {
      base: 'https://api.tamrik.no',
      answers: [400, 404],
      ok: false,
      urls: ['https://api.tamrik.no/health', 'https://api.tamrik.no'],
    },
    {
      base: 'https://api.tamrik.no',
      answers: ['refused', 'refused'],
      ok: false,
      urls: ['https://api.tamrik.no/health', 'https://api.tamrik.no'],
    },
  ])('$base answering $answers passes: $ok', async ({ base, answers, ok, urls }) => {
    const { runner } = await openLab();
    const { useSettingsStore } = await import('../foundation/settingsStore');
    useSettingsStore.setState({ corvinaEndpoint: base });
    let n = 0;
    const seen = win.host.scriptHttp(() => {
      const answer = answers[n++];
      if (answer === 'refused') throw 'connection refused';
      return httpResponse(answer as number, 'body', { 'X-Corvina-Version': '7', other: 'x' });
    });
    const result = await runner.runLabTest(definition('kestrel-health-check', 'http-probe'), { scriptPath: '' });
    expect(result.ok).toBe(ok);
    expect(seen.map((r) => r.url)).toEqual(urls);
    expect(seen[0].headers).toEqual({ Accept: 'application/json' });
    if (answers[0] === 'refused') {
      expect(result.output.match(/ERROR: connection refused/g)).toHaveLength(2);
    } else {
      expect(result.output).toContain(`GET ${urls[0]}\n  status: ${answers[0]}\n  latency: `);
      expect(result.output).toContain('bodyLen: 4\n  X-Corvina-Version: 7\n');
      expect(result.output).not.toContain('other');
    }
    expect(result.output.startsWith(`KESTREL health-check\nendpoint: ${base}\nhasToken: false\n`)).toBe(true);
  });
});

describe('token estimate', () => {
  it('always reports 957 characters, 240 raw and 96 compressed tokens; prices each usable model', async () => {
    const { runner } = await openLab();
    const empty = runner.runTokenEstimate();
    expect(empty.ok).toBe(true);
    expect(empty.output).toContain('Token & cost estimate (sample prompt, 957 chars)\n\n');
    expect(empty.output).toContain(`${'Raw input tokens (approx):'.padEnd(33)}240`);
    expect(empty.output).toContain(`${'After typical 60% compression:'.padEnd(33)}96`);
    expect(empty.output).toContain('-144 tokens (60%)');
    expect(empty.output.endsWith('No models loaded yet — token cost estimate skipped.')).toBe(true);

    const { useModelStore } = await import('../models');
    const model = {
      id: 'm',
      name: 'Small',
      provider: 'OpenAI',
      providerKey: 'openai',
      inputPricePer1k: 0.001,
      outputPricePer1k: 0.002,
      available: true,
    };
    useModelStore.setState({ getAvailableModels: () => [model] });
    expect(runner.runTokenEstimate().output).toContain(
      `  ${'Small'.padEnd(28)} raw=$0.000240  kestrel=$0.000096  saved=$0.000144`,
    );
  });
});

describe('run records', () => {
  const result = (ok: boolean, output: string) => ({ ok, output, durationMs: 5 });

  it('keeps nothing while nobody is signed in', async () => {
    const { runner } = await openLab();
    await runner.saveLabRun('t', result(true, 'x'));
    expect(win.sql.connection().prepare('SELECT COUNT(*) AS n FROM lab_results').get()).toEqual({ n: 0 });
    expect(await runner.listRecentRuns('t')).toEqual([]);
  });

  it('lists the newest runs of one test by the current user, previews cut at 120, damaged rows not passed', async () => {
    const { runner } = await openLab();
    setUserId(win.sql, 'u1');
    for (let i = 0; i < 6; i++) await runner.saveLabRun('t', result(i % 2 === 0, `run ${i} ${'x'.repeat(200)}`));
    await runner.saveLabRun('other-test', result(true, 'o'));
    const insert = win.sql
      .connection()
      .prepare('INSERT INTO lab_results (id, test_type, run_at, result_json, user_id) VALUES (?, ?, ?, ?, ?)');
    insert.run('foreign', 't', '2999-01-01T00:00:00.000Z', '{"ok":true,"durationMs":1,"output":"theirs"}', 'u2');
    insert.run('damaged', 't', '2998-01-01T00:00:00.000Z', '{not json', 'u1');
    insert.run('odd', 't', '2997-01-01T00:00:00.000Z', '{"ok":"yes","output":7}', 'u1');

    const runs = await runner.listRecentRuns('t', 5);
    expect(runs.map((r) => r.id).slice(0, 2)).toEqual(['damaged', 'odd']);
    expect(runs[0]).toMatchObject({ ok: null, durationMs: null, preview: '{not json' });
    expect(runs[1]).toMatchObject({ ok: null, durationMs: null, preview: '{"ok":"yes","output":7}' });
    expect(runs).toHaveLength(5);
    expect(runs.slice(2).every((r) => r.preview.length === 120 && r.durationMs === 5)).toBe(true);
    expect(runs.some((r) => r.preview === 'theirs')).toBe(false);
  });
});

describe('helpers', () => {
  it('pads without cutting and writes percentages', async () => {
    const { pad, pct } = await import('./helpers');
    expect([pad('abc', 2), pad(7, 3, true), pad(7, 3)]).toEqual(['abc', '  7', '7  ']);
    expect([pct(0.123), pct(1, 0), pct(0.5, 2)]).toEqual(['12.3%', '100%', '50.00%']);
  });

  it.each([
    [{ 'x-corvina-original-tokens': '12abc' }, 'originalTokens', 12],
    [{ 'x-corvina-original-tokens': 'abc' }, 'originalTokens', 0],
    [{ 'x-corvina-original-tokens': '', 'x-corvina-tokens-original': '5' }, 'originalTokens', 5],
    [{ 'x-corvina-compressed-tokens': '12.7' }, 'compressedTokens', 12],
    [{ 'x-corvina-compressed-tokens': '-3' }, 'compressedTokens', -3],
    [{ 'x-corvina-compressed-tokens': '1e3' }, 'compressedTokens', 1],
    [{ 'x-corvina-compression-ratio': ' 0.5x' }, 'compressionRatio', 0.5],
    [{ 'x-corvina-compression-ratio': '1e-1' }, 'compressionRatio', 0.1],
    [{ 'x-corvina-memories-recalled': '4' }, 'recallCount', 4],
    [{ 'x-corvina-savings-to-customer': '0.0006' }, 'customerSavings', 0.0006],
    [{ 'x-corvina-tamrik-profit': '0.0004' }, 'tamrikProfit', 0.0004],
    [{ 'x-request-id': 'r-1' }, 'requestId', 'r-1'],
    [{ 'x-corvina-bypassed': 'TRUE' }, 'bypassed', true],
    [{}, 'tier', ''],
  ])('reads %j as %s = %j', async (headers, field, value) => {
    const { readCorvinaFigures } = await import('./helpers');
    expect(readCorvinaFigures(headers as Record<string, string>)[field as 'tier']).toEqual(value);
  });

  it.each([
    [100, 60, 41, true],
    [100, 60, 38, false],
    [0, 60, 1, true],
  ])('token check original=%i compressed=%i saved=%i is %s', async (original, compressed, saved, ok) => {
    const { readCorvinaFigures } = await import('./helpers');
    const figures = readCorvinaFigures({
      'x-corvina-original-tokens': String(original),
      'x-corvina-compressed-tokens': String(compressed),
      'x-corvina-tokens-saved': String(saved),
    });
    expect(figures.headerInvariantOk).toBe(ok);
  });

  async function withChat(answer: () => Promise<{ status: number; data: unknown; headers: Record<string, string> }>) {
    const chatCompletion = vi.fn(answer);
    vi.doMock('../models', async (original) => ({
      ...(await original<typeof import('../models')>()),
      chatCompletion,
    }));
    win = await openTestWindow();
    return { helpers: await import('./helpers'), chatCompletion };
  }

  it('reads the reply and lower-cases mixed-case header names; warns on a broken token check', async () => {
    const { helpers } = await withChat(async () => ({
      status: 200,
      data: { choices: [{ message: { content: 'hi' } }] },
      headers: {
        'X-Corvina-Tokens-Saved': '38',
        'X-Corvina-Original-Tokens': '100',
        'x-corvina-compressed-tokens': '60',
      },
    }));
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const turn = await helpers.sendTurn('https://api.tamrik.no', 'key', [], 'm');
    expect(turn).toMatchObject({ reply: 'hi', status: 200, headers: { 'x-corvina-tokens-saved': '38' } });
    expect(turn.corvina.tokensSaved).toBe(38);
    expect(warn).toHaveBeenCalledWith('[helpers] header invariant failed: original=100 ≠ compressed=60 + saved=38');
    warn.mockRestore();
  });

  it('fails a 429 with the status and at most 200 characters of the answer', async () => {
    const data = { error: { message: 'x'.repeat(300) } };
    const { helpers } = await withChat(async () => ({ status: 429, data, headers: {} }));
    await expect(helpers.sendTurn('b', 'k', [], 'm')).rejects.toThrow(
      `HTTP 429: ${JSON.stringify(data).slice(0, 200)}`,
    );
  });

  it('sends nothing once cancelled, and abandons a turn in flight when cancelled, saying it may be billed', async () => {
    let release = () => {};
    const { helpers, chatCompletion } = await withChat(
      () => new Promise((resolve) => (release = () => resolve({ status: 200, data: {}, headers: {} }))),
    );
    const aborted = new AbortController();
    aborted.abort();
    await expect(helpers.sendTurn('b', 'k', [], 'm', {}, aborted.signal)).rejects.toThrow(/^Cancelled$/);
    await expect(helpers.sleep(10, aborted.signal)).rejects.toThrow('Cancelled');
    expect(chatCompletion).not.toHaveBeenCalled();

    const controller = new AbortController();
    const turn = helpers.sendTurn('b', 'k', [], 'm', {}, controller.signal);
    controller.abort();
    await expect(turn).rejects.toThrow('Cancelled — the request already sent may still be billed');
    release();
  });

  it('gives up on a turn after the time limit', async () => {
    vi.useFakeTimers();
    try {
      const { helpers } = await withChat(() => new Promise(() => {}));
      const turn = helpers.sendTurn('b', 'k', [], 'm');
      const failed = expect(turn).rejects.toThrow('No answer within 120 s — turn abandoned; it may still be billed');
      await vi.advanceTimersByTimeAsync(120_000);
      await failed;
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    ['  gpt-x  ', [], 'gpt-x'],
    [
      '   ',
      [
        { id: 'p', tier: 'premium' },
        { id: 'b', tier: 'budget' },
        { id: 'f', tier: 'fast' },
      ],
      'b',
    ],
    [undefined, [{ id: 'p', tier: 'premium' }], 'p'],
    [undefined, [], 'gpt-4o-mini'],
  ])('picks the model for override %j from %j: %s', async (override, models, expected) => {
    win = await openTestWindow();
    // The catalogue has nothing to offer either.
    win.host.scriptHttp(() => ({ status: 503, body: '', headers: {} }));
    const { useModelStore } = await import('../models');
    useModelStore.setState({ getAvailableModels: () => models as never });
    const { pickTestModel } = await import('./helpers');
    expect(await pickTestModel(override)).toBe(expected);
  });

  it('takes the proxy key from the store, else the vault, else fails naming the web host', async () => {
    win = await openTestWindow();
    const { resolveCorvinaCreds } = await import('./helpers');
    const { useSettingsStore } = await import('../foundation/settingsStore');
    await expect(resolveCorvinaCreds()).rejects.toThrow('CORVINA_API_KEY missing — sign in via tamrik.no first.');
    win.credentials.entries.set('CORVINA_API_KEY', 'vault-key');
    expect(await resolveCorvinaCreds()).toEqual({
      baseURL: useSettingsStore.getState().corvinaEndpoint,
      corvinaKey: 'vault-key',
    });
    useSettingsStore.setState({ corvinaApiKey: 'store-key', corvinaEndpoint: 'https://proxy.example' });
    expect(await resolveCorvinaCreds()).toEqual({ baseURL: 'https://proxy.example', corvinaKey: 'store-key' });
  });
});

describe('isolation codeword', () => {
  it.each([
    ['amber-falcon-4821', true],
    ['AMBER-FALCON-4821', true],
    ['The codeword was amber falcon 4821.', true],
    ['"Amber / Falcon — 4821"', true],
    ['amberfalcon4821', true],
    ['amber-falcon', false],
    ['falcon-amber-4821', false],
    ['amber-falcon-482', false],
    ['no codeword', false],
  ])('%s holds the codeword: %s', async (text, expected) => {
    const { containsCodeword } = await import('./tests/crossSessionIsolation');
    expect(containsCodeword(text, 'amber-falcon-4821')).toBe(expected);
  });

  it('draws the three parts from three random values', async () => {
    const { randomSecret } = await import('./tests/crossSessionIsolation');
    expect(randomSecret((v) => v.fill(0))).toBe('amber-falcon-1000');
    expect(randomSecret((v) => v.set([5, 11, 8999]) ?? v)).toBe('velvet-compass-9999');
    expect(randomSecret()).toMatch(/^[a-z]+-[a-z]+-\d{4}$/);
  });
});

describe('view rules', () => {
  const model = (over: Record<string, unknown>) => ({
    id: 'id',
    name: 'Name',
    provider: 'OpenAI',
    providerKey: 'openai',
    inputPricePer1k: 0,
    outputPricePer1k: 0,
    available: true,
    ...over,
  });

  it.each([
    [0.015, '$0.0150'],
    [0.0025, '$0.00250'],
    [0.0005, '$0.000500'],
    [0, '—'],
  ])('prices %f per 1K as %s', async (price, text) => {
    const { formatPricePer1k } = await import('./viewModel');
    expect(formatPricePer1k(price)).toBe(text);
  });

  it('lays out model rows in four columns, cutting long provider names at 11', async () => {
    const { formatModelOption, MODEL_OPTION_HEADER } = await import('./viewModel');
    expect(MODEL_OPTION_HEADER).toBe(`PROVIDER     ${'MODEL'.padEnd(30)}   INPUT/1K  OUTPUT/1K`);
    expect(
      formatModelOption(model({ provider: 'Fourteen chars', name: '', id: 'the-id', inputPricePer1k: 0.015 }) as never),
    ).toBe(`Fourteen ch  ${'the-id'.padEnd(30)}    $0.0150          —`);
  });

  it('offers in own-key mode only models of a provider with an active key, sorted by provider and name', async () => {
    const { overrideModels } = await import('./viewModel');
    const models = [
      model({ id: 'b', name: 'Beta', provider: 'OpenAI', providerKey: 'openai' }),
      model({ id: 'a', name: 'Alpha', provider: 'OpenAI', providerKey: 'openai' }),
      model({ id: 'c', name: 'Claude', provider: 'Anthropic', providerKey: 'anthropic' }),
      model({ id: 'd', name: 'Old', provider: 'Anthropic', providerKey: 'anthropic', available: false }),
    ] as never[];
    const keys = [
      { provider: 'openai', active: true },
      { provider: 'anthropic', active: false },
    ];
    expect(overrideModels(models, 'own-key', keys, 'en').map((m) => m.id)).toEqual(['a', 'b']);
    expect(overrideModels(models, 'corvina-credits', keys, 'en').map((m) => m.id)).toEqual(['c', 'a', 'b']);
  });

  it('builds chart rows per x, colours by series, and leaves gaps', async () => {
    const { chartDataOf } = await import('./viewModel');
    const data = chartDataOf([
      { series: 'original', x: 2, y: 20 },
      { series: 'compressed', x: 1, y: 5 },
      { series: 'third', x: 1, y: 7 },
      { series: 'original', x: 1, y: 10 },
      { series: 'original', x: 1, y: 11 },
    ]);
    expect(data.rows).toEqual([
      { x: 1, compressed: 5, third: 7, original: 11 },
      { x: 2, original: 20 },
    ]);
    expect(data.series).toEqual([
      { name: 'original', colour: '#f85149' },
      { name: 'compressed', colour: '#3fb950' },
      { name: 'third', colour: '#d29922' },
    ]);
  });

  it('writes metric values with grouping or six decimals', async () => {
    const { formatMetricValue } = await import('./viewModel');
    expect(formatMetricValue({ name: 'n', value: 1234 }, 'en-US')).toBe('1,234');
    expect(formatMetricValue({ name: 'n', value: 0.5, unit: 'USD' }, 'en-US')).toBe('0.500000 USD');
  });

  it('exports the record of the test that ran, keys in order, without the Norwegian verdict', async () => {
    const { buildExportRecord, exportFileName } = await import('./viewModel');
    const now = new Date('2026-12-17T10:00:00.000Z');
    const text = buildExportRecord(
      { id: 'a', name: 'Test A' },
      {
        ok: false,
        output: 'line',
        durationMs: 12,
        verdict: 'v',
        verdictNb: 'vn',
        metrics: [
          { name: 'm', value: 1 },
          { name: 'k', value: 2, unit: 'ms' },
        ],
      },
      now,
    );
    expect(text).toBe(`{
  "testId": "a",
  "testName": "Test A",
  "runAt": "2026-12-17T10:00:00.000Z",
  "ok": false,
  "verdict": "v",
  "durationMs": 12,
  "metrics": [
    {
      "name": "m",
      "value": 1
    },
    {
      "name": "k",
      "value": 2,
      "unit": "ms"
    }
  ],
  "chart": [],
  "output": "line"
}`);
    expect(exportFileName('a', now)).toBe(`lab-a-${now.getTime()}.json`);
  });
});
