// A/B cost savings (real).
//
// Sends the same eight-turn conversation twice. Run A goes through KESTREL as usual: compression and
// recall. Run B carries "X-Corvina-Bypass: true", which tells the back end to skip KESTREL and
// forward the prompt verbatim. The test compares the customer-charge header of the two runs.
//
// The saving shown in the chat rests on the list-price header: a calculated counter-factual. This
// test bills the same prompt twice instead and measures the difference. It sends about sixteen
// turns, the bypassed run at full list price (about 0.05 to 0.30 USD in all). When the back end
// ignores the bypass header (no turn of run B comes back marked bypassed), the comparison is not
// made and the verdict says the back end needs the build that honours it.
import { pad, pickTestModel, resolveCorvinaCreds, sendTurn, sleep, type ChatTurn, type TurnResult } from '../helpers';
import type { LabTestContext, LabTestMeta, LabTestResult } from '../types';

export const meta: LabTestMeta = {
  id: 'ab-cost-savings',
  name: 'A/B cost savings (real)',
  nameNb: 'A/B kost-besparelse (ekte)',
  summary:
    'Sends the same eight-turn prompt with KESTREL on and then bypassed, and compares the actual customer-charge totals: a measurement, not a calculation.',
  summaryNb:
    'Sender den samme prompten på åtte turer med KESTREL på og deretter forbigått, og sammenligner de faktiske kundebeløpene: en måling, ikke en beregning.',
  icon: 'sliders-horizontal',
  sortOrder: 270,
  durationEstimate: '~60s',
  hitsLiveApi: true,
  estimatedCostUsd: 0.04,
};

const SYSTEM = 'You are a senior infrastructure consultant. Answer concisely and use earlier facts when relevant.';
export const SCENARIO: readonly string[] = [
  'Project Aurora kickoff. Team: 22 engineers led by Marte Lindqvist, working from the Bergen office. Quarterly budget $612,000.',
  'Primary cluster: us-east-1 EKS, 28 nodes, m6i.4xlarge. Standby: us-west-2 with 8-node warm pool.',
  'Database: Postgres 16 on Aurora, 2 writers, 6 readers. p99 < 6ms for OLTP, < 80ms for analytics queries.',
  'Stack: Go 1.22 services, React 18 front end, Kafka 3.7 event bus, Redis 7.2 session cache.',
  'Customer SLA tiers: Gold (99.99%, 24h support), Silver (99.9%, business-hours), Bronze (99.5%, email-only).',
  'Compliance: SOC 2 Type II + GDPR + HIPAA. Audit window: Q1 2027. External auditor: Fjordvik Revisjon AS.',
  'Given everything above, what is our cluster headroom in us-east-1 if we lose 3 nodes during peak?',
  'Summarise the project facts you remember in five short bullets.',
];
// The back-end change that makes the proxy honour the bypass header.
const BYPASS_CHANGE = 'BRN-377';
const TURN_PAUSE_MS = 700;
const BETWEEN_RUNS_MS = 1500;
const TABLE_HEAD = 'Turn |  Customer charge | Original | Compressed | Latency';
const TABLE_RULE = '-----|------------------|----------|------------|--------';

export interface RunSummary {
  totalCharge: number;
  totalOriginalTokens: number;
  totalCompressedTokens: number;
  totalLatencyMs: number;
  bypassedConfirmed: boolean;
  perTurn: TurnResult[];
}

export async function runScenario(
  baseURL: string,
  corvinaKey: string,
  model: string,
  bypass: boolean,
  signal: AbortSignal,
  onLine: (line: string) => void,
): Promise<RunSummary> {
  const conversation: ChatTurn[] = [{ role: 'system', content: SYSTEM }];
  const extraHeaders: Record<string, string> = bypass ? { 'X-Corvina-Bypass': 'true' } : {};
  const summary: RunSummary = {
    totalCharge: 0,
    totalOriginalTokens: 0,
    totalCompressedTokens: 0,
    totalLatencyMs: 0,
    bypassedConfirmed: false,
    perTurn: [],
  };
  for (let turn = 1; turn <= SCENARIO.length; turn++) {
    if (signal.aborted) break;
    conversation.push({ role: 'user', content: SCENARIO[turn - 1] });
    // A failed turn ends the whole run; the runner reports it.
    const result = await sendTurn(baseURL, corvinaKey, conversation, model, extraHeaders, signal);
    const c = result.corvina;
    summary.totalCharge += c.customerCharge;
    summary.totalOriginalTokens += c.originalTokens;
    summary.totalCompressedTokens += c.compressedTokens;
    summary.totalLatencyMs += result.latencyMs;
    summary.perTurn.push(result);
    if (c.bypassed) summary.bypassedConfirmed = true;
    onLine(
      `${pad(turn, 4, true)} | ${pad(`$${c.customerCharge.toFixed(8)}`, 14, true)} | ${pad(c.originalTokens, 8, true)} | ${pad(c.compressedTokens, 10, true)} | ${result.latencyMs}ms${bypass && c.bypassed ? ' (bypassed)' : ''}`,
    );
    conversation.push({ role: 'assistant', content: result.reply });
    try {
      await sleep(TURN_PAUSE_MS, signal);
    } catch {
      // A cancel ends the pause; the loop sees it before the next turn.
    }
  }
  return summary;
}

const CANCELLED: LabTestResult = { ok: false, verdict: 'Cancelled', output: '', metrics: [] };

export async function run(ctx: LabTestContext): Promise<LabTestResult> {
  const { baseURL, corvinaKey } = await resolveCorvinaCreds();
  const model = await pickTestModel(ctx.modelOverride);
  ctx.log('=== A/B cost-savings comparison ===');
  ctx.log(`Endpoint: ${baseURL}`);
  ctx.log(`Model:    ${model}`);
  ctx.log(`Turns:    ${SCENARIO.length}  (sent twice — once with KESTREL, once with bypass)`);
  ctx.log('');
  ctx.log('--- Run A: KESTREL active ---');
  ctx.log(TABLE_HEAD);
  ctx.log(TABLE_RULE);
  const a = await runScenario(baseURL, corvinaKey, model, false, ctx.signal, ctx.log);
  if (ctx.signal.aborted) return CANCELLED;

  try {
    await sleep(BETWEEN_RUNS_MS, ctx.signal);
  } catch {
    return CANCELLED;
  }
  ctx.log('');
  ctx.log('--- Run B: KESTREL bypassed (X-Corvina-Bypass: true) ---');
  ctx.log(TABLE_HEAD);
  ctx.log(TABLE_RULE);
  const b = await runScenario(baseURL, corvinaKey, model, true, ctx.signal, ctx.log);
  if (ctx.signal.aborted) return CANCELLED;

  if (!b.bypassedConfirmed) {
    ctx.log('');
    ctx.log('Brenna did not return X-Corvina-Bypassed: true on Run B. The bypass header was');
    ctx.log('likely ignored. This test needs the Brenna build that honours X-Corvina-Bypass');
    ctx.log(`(${BYPASS_CHANGE}). Run A and Run B charges will look identical.`);
    return {
      ok: false,
      verdict: `Brenna build does not honour X-Corvina-Bypass yet — needs ${BYPASS_CHANGE} deploy`,
      verdictNb: `Brenna-bygget respekterer ikke X-Corvina-Bypass ennå — trenger ${BYPASS_CHANGE}-deploy`,
      output: '',
      metrics: [],
    };
  }

  // Sums of many small charges carry floating-point noise: totals are compared at the 8 decimals the
  // verdict shows, so totals that read the same there are equal and save nothing.
  const units = (usd: number) => Math.round(usd * 1e8);
  const saved = (units(b.totalCharge) - units(a.totalCharge)) / 1e8;
  const share = b.totalCharge !== 0 ? saved / b.totalCharge : 0;
  const usd = (value: number) => pad(value.toFixed(8), 13, true);
  ctx.log('');
  ctx.log('=== A/B COMPARISON ===');
  ctx.log(`${' '.repeat(28)}With KESTREL (A)${' '.repeat(4)}Without KESTREL (B)`);
  ctx.log(`Total customer charge:      $${usd(a.totalCharge)}    $${usd(b.totalCharge)}`);
  ctx.log(
    `Total original tokens:       ${pad(a.totalOriginalTokens, 13, true)}     ${pad(b.totalOriginalTokens, 13, true)}`,
  );
  ctx.log(
    `Total compressed tokens:     ${pad(a.totalCompressedTokens, 13, true)}     ${pad(b.totalCompressedTokens, 13, true)}`,
  );
  ctx.log(`Total latency:               ${pad(a.totalLatencyMs, 11, true)}ms     ${pad(b.totalLatencyMs, 11, true)}ms`);
  ctx.log('');
  ctx.log(`SAVED with KESTREL: $${saved.toFixed(8)} (${(share * 100).toFixed(1)}% of bypass charge)`);

  for (let turn = 1; turn <= SCENARIO.length; turn++) {
    ctx.chartPoint('withKestrel', turn, a.perTurn[turn - 1]?.corvina.customerCharge ?? 0);
    ctx.chartPoint('bypassed', turn, b.perTurn[turn - 1]?.corvina.customerCharge ?? 0);
  }
  ctx.metric('totalChargeWithKestrelUsd', a.totalCharge, 'USD');
  ctx.metric('totalChargeBypassedUsd', b.totalCharge, 'USD');
  ctx.metric('measuredSavingsUsd', saved, 'USD');
  ctx.metric('measuredSavingsPercent', share);
  ctx.metric('totalLatencyDeltaMs', a.totalLatencyMs - b.totalLatencyMs, 'ms');

  if (saved > 0) {
    return {
      ok: true,
      verdict: `KESTREL saved $${saved.toFixed(8)} (${(share * 100).toFixed(1)}%) on this 8-turn run`,
      verdictNb: `KESTREL sparte $${saved.toFixed(8)} (${(share * 100).toFixed(1)}%) på denne 8-turs-kjøringen`,
      output: '',
      metrics: [],
    };
  }
  return {
    ok: false,
    verdict: `KESTREL did NOT save money — bypass cost $${(-saved).toFixed(8)} less. Investigate.`,
    verdictNb: `KESTREL sparte IKKE penger — bypass var $${(-saved).toFixed(8)} billigere. Undersøk.`,
    output: '',
    metrics: [],
  };
}
