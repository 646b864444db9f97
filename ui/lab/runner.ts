// Running one lab definition, and the record of every run kept for the signed-in user.
import { invoke } from '../host';
import { getDb } from '../foundation/db';
import { withSignedInUser } from '../foundation/data/currentUser';
import { getAccessToken } from '../account';
import { useModelStore } from '../models';
import { DEFAULT_PROXY_BASE } from '../foundation/serviceAddresses';
import { useSettingsStore } from '../foundation/settingsStore';
import { getBuiltInTest } from './registry';
import type { LabTestChartPoint, LabTestContext, LabTestMetric } from './types';

export interface LabTestDefinition {
  id: string;
  sortOrder: number;
  category: string;
  runner: string;
  hostCommand: string | null;
  scriptPathKey: string | null;
  durationEstimate: string | null;
  icon: string | null;
  name: string;
  summary: string;
  details: string;
  whatItMeasures: string | null;
  prerequisites: string | null;
  enabled: boolean;
}

export interface LabRunOptions {
  scriptPath: string;
  signal?: AbortSignal;
  modelOverride?: string;
  onLog?: (line: string) => void;
}

export interface LabRunResult {
  ok: boolean;
  output: string;
  durationMs: number;
  verdict?: string;
  verdictNb?: string;
  metrics?: LabTestMetric[];
  chart?: LabTestChartPoint[];
}

export interface LabRunSummary {
  id: string;
  testType: string;
  runAt: string;
  // Null when the stored record does not say (a damaged row is never shown as passed).
  ok: boolean | null;
  durationMs: number | null;
  preview: string;
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

// Runs one definition and saves the run; never fails.
export async function runLabTest(definition: LabTestDefinition, options: LabRunOptions): Promise<LabRunResult> {
  const started = Date.now();
  let result: LabRunResult;
  try {
    switch (definition.runner) {
      case 'in-app':
        result = await runInAppTest(definition, options);
        break;
      case 'http-probe':
        result = await runHealthProbe();
        break;
      case 'token-estimate':
        result = runTokenEstimate();
        break;
      default:
        // Script definitions included: no stored row may name a host command for the lab to run.
        result = { ok: false, output: `Unknown runner: ${definition.runner}`, durationMs: 0 };
    }
  } catch (error) {
    result = { ok: false, output: messageOf(error), durationMs: Date.now() - started };
  }
  if (result.durationMs === 0) result = { ...result, durationMs: Date.now() - started };
  await saveLabRun(definition.id, result);
  return result;
}

export async function runInAppTest(definition: LabTestDefinition, options: LabRunOptions): Promise<LabRunResult> {
  const started = Date.now();
  const test = getBuiltInTest(definition.id);
  if (!test) return { ok: false, output: `Built-in test "${definition.id}" not registered.`, durationMs: 0 };
  const lines: string[] = [];
  const metrics: LabTestMetric[] = [];
  const chart: LabTestChartPoint[] = [];
  const ctx: LabTestContext = {
    log: (line) => {
      lines.push(line);
      options.onLog?.(line);
    },
    metric: (name, value, unit) => metrics.push(unit === undefined ? { name, value } : { name, value, unit }),
    chartPoint: (series, x, y) => chart.push({ series, x, y }),
    signal: options.signal ?? new AbortController().signal,
    modelOverride: options.modelOverride,
  };
  try {
    const outcome = await test.run(ctx);
    return {
      ok: outcome.ok,
      output: lines.join('\n'),
      durationMs: Date.now() - started,
      verdict: outcome.verdict,
      verdictNb: outcome.verdictNb,
      metrics,
      chart,
    };
  } catch (error) {
    const message = messageOf(error);
    lines.push(`\nERROR: ${message}`);
    return { ok: false, output: lines.join('\n'), durationMs: Date.now() - started, verdict: message, metrics, chart };
  }
}

const proxyBase = () => useSettingsStore.getState().corvinaEndpoint || DEFAULT_PROXY_BASE;

export async function runHealthProbe(): Promise<LabRunResult> {
  const started = Date.now();
  const base = proxyBase();
  // A failing token read counts as no token.
  const token = await getAccessToken().catch(() => null);
  const elements = [`KESTREL health-check\nendpoint: ${base}\nhasToken: ${token ? 'true' : 'false'}\n`];
  const headers: Record<string, string> = token
    ? { Authorization: `Bearer ${token}`, Accept: 'application/json' }
    : { Accept: 'application/json' };
  let ok = false;
  for (const url of [`${base.replace(/\/$/, '')}/health`, base]) {
    const sent = Date.now();
    try {
      const answer = await invoke('http_request', { req: { url, method: 'GET', headers, body: null } });
      const latency = Date.now() - sent;
      if (answer.status >= 200 && answer.status <= 399) ok = true;
      let element = `GET ${url}\n  status: ${answer.status}\n  latency: ${latency}ms\n  bodyLen: ${answer.body.length}`;
      const proxyHeaders = Object.entries(answer.headers).filter(([name]) =>
        name.toLowerCase().startsWith('x-corvina-'),
      );
      if (proxyHeaders.length > 0)
        element += `\n${proxyHeaders.map(([name, value]) => `  ${name}: ${value}`).join('\n')}`;
      elements.push(element);
    } catch (error) {
      elements.push(`GET ${url}\n  ERROR: ${messageOf(error)}`);
    }
    elements.push('');
  }
  return { ok, output: elements.join('\n'), durationMs: Date.now() - started };
}

export const SAMPLE_PROMPT =
  'You are a senior product engineer. Summarise the following customer-support thread into 5 bullet points, identify the root cause, and suggest a fix. Keep the tone professional and concise. Thread:' +
  '\n\n' +
  'Customer: My API requests are being rate-limited. '.repeat(15) +
  '\n\nThanks.';

export const estimateTokens = (text: string) => Math.ceil(text.length / 4);

export function runTokenEstimate(): LabRunResult {
  const started = Date.now();
  const raw = estimateTokens(SAMPLE_PROMPT);
  const compressed = Math.round(raw * 0.4);
  const grouped = (n: number) => n.toLocaleString();
  const lines = [
    `Token & cost estimate (sample prompt, ${grouped(SAMPLE_PROMPT.length)} chars)`,
    '',
    `${'Raw input tokens (approx):'.padEnd(33)}${grouped(raw)}`,
    `${'After typical 60% compression:'.padEnd(33)}${grouped(compressed)}`,
    `${'Compression delta:'.padEnd(33)}-${grouped(raw - compressed)} tokens (${Math.round(((raw - compressed) / Math.max(raw, 1)) * 100)}%)`,
    '',
  ];
  const models = useModelStore.getState().getAvailableModels();
  if (models.length === 0) {
    lines.push('No models loaded yet — token cost estimate skipped.');
  } else {
    lines.push('Cost across available models (input only, USD):');
    for (const model of models) {
      const rawCost = (raw / 1000) * model.inputPricePer1k;
      const compressedCost = (compressed / 1000) * model.inputPricePer1k;
      lines.push(
        `  ${model.name.padEnd(28)} raw=$${rawCost.toFixed(6)}  kestrel=$${compressedCost.toFixed(6)}  saved=$${(rawCost - compressedCost).toFixed(6)}`,
      );
    }
  }
  return { ok: true, output: lines.join('\n'), durationMs: Date.now() - started };
}

// Keeps one run for the signed-in user; without one, or when the database fails, nothing is kept.
export async function saveLabRun(testId: string, result: LabRunResult): Promise<void> {
  try {
    await withSignedInUser(undefined, async (db, userId) => {
      await db.execute(
        'INSERT INTO lab_results (id, test_type, run_at, result_json, user_id) VALUES ($1, $2, $3, $4, $5)',
        [
          crypto.randomUUID(),
          testId,
          new Date().toISOString(),
          JSON.stringify({ ok: result.ok, durationMs: result.durationMs, output: result.output }),
          userId,
        ],
      );
    });
  } catch {
    // A run that cannot be kept is still shown.
  }
}

export async function listRecentRuns(testId: string, limit = 10): Promise<LabRunSummary[]> {
  return withSignedInUser([], async (db, userId) => {
    const rows = await db.select<{ id: string; test_type: string; run_at: string; result_json: string }>(
      'SELECT id, test_type, run_at, result_json FROM lab_results WHERE user_id = $1 AND test_type = $2 ORDER BY run_at DESC LIMIT $3',
      [userId, testId, limit],
    );
    return rows.map(summariseRun);
  });
}

function summariseRun(row: { id: string; test_type: string; run_at: string; result_json: string }): LabRunSummary {
  let stored: unknown;
  try {
    stored = JSON.parse(row.result_json);
  } catch {
    stored = null;
  }
  const record = stored !== null && typeof stored === 'object' ? (stored as Record<string, unknown>) : {};
  return {
    id: row.id,
    testType: row.test_type,
    runAt: row.run_at,
    ok: typeof record.ok === 'boolean' ? record.ok : null,
    durationMs: typeof record.durationMs === 'number' ? record.durationMs : null,
    preview: (typeof record.output === 'string' ? record.output : row.result_json).slice(0, 120),
  };
}

interface DefinitionRow {
  id: string;
  sort_order: number;
  category: string;
  runner: string;
  rust_command: string | null;
  script_path_key: string | null;
  duration_estimate: string | null;
  icon: string | null;
  name_en: string;
  name_nb: string;
  summary_en: string;
  summary_nb: string;
  details_en: string;
  details_nb: string;
  what_it_measures_en: string | null;
  what_it_measures_nb: string | null;
  prerequisites_en: string | null;
  prerequisites_nb: string | null;
  enabled: number;
}

// The listed definitions in the chosen language, in sort order.
export async function getLabTests(language: string): Promise<LabTestDefinition[]> {
  const db = await getDb();
  const rows = await db.select<DefinitionRow>(
    'SELECT * FROM lab_test_definitions WHERE enabled = 1 ORDER BY sort_order ASC, id ASC',
  );
  const nb = language === 'nb';
  return rows.map((row) => ({
    id: row.id,
    sortOrder: row.sort_order,
    category: row.category,
    runner: row.runner,
    hostCommand: row.rust_command,
    scriptPathKey: row.script_path_key,
    durationEstimate: row.duration_estimate,
    icon: row.icon,
    name: nb ? row.name_nb : row.name_en,
    summary: nb ? row.summary_nb : row.summary_en,
    details: nb ? row.details_nb : row.details_en,
    whatItMeasures: nb ? row.what_it_measures_nb : row.what_it_measures_en,
    prerequisites: nb ? row.prerequisites_nb : row.prerequisites_en,
    enabled: row.enabled === 1,
  }));
}
