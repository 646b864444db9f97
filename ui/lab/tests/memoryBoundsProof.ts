// KESTREL memory bounds proof.
//
// Reads three response headers on each of 50 turns: X-Corvina-Kestrel-Oracle-Size (entries in the
// recall index), X-Corvina-Kestrel-Pinned-Facts (facts KESTREL pinned) and X-Corvina-Kestrel-Memory-Kb
// (the session's heap in kilobytes). Unlike the token-bounded test, which looks at the prompt, this
// one looks at KESTREL's own memory: it must level off while new facts keep arriving.
//
// Verdict: passes when every series that reported a value has a late average (turns 45 to 50) at
// most 1.5 times its early average (turns 5 to 10), and at least 48 turns completed. A proxy build
// that never sends these headers gets a verdict saying the telemetry is missing instead of a fail.
import { pad, pickTestModel, resolveCorvinaCreds, sendTurn, sleep, type ChatTurn } from '../helpers';
import type { LabTestContext, LabTestMeta, LabTestResult } from '../types';
import { errorText } from '../../foundation/errorText';

export const meta: LabTestMeta = {
  id: 'memory-bounds-proof',
  name: 'KESTREL memory bounds proof',
  nameNb: 'KESTREL minne-bounds-bevis',
  summary:
    "Plots KESTREL's recall index, pinned facts and per-session memory over 50 turns, showing that its internal state stays bounded, not just the prompt.",
  summaryNb:
    'Plotter KESTRELs recall-indeks, pinnede fakta og minne per sesjon over 50 turer, og viser at den interne tilstanden holder seg begrenset, ikke bare prompten.',
  icon: 'flask-conical',
  sortOrder: 220,
  durationEstimate: '~2-3 min',
  hitsLiveApi: true,
  estimatedCostUsd: 0.1,
};

export const TOTAL_TURNS = 50;
const EARLY_WINDOW = [5, 10] as const;
const LATE_WINDOW_FROM = TOTAL_TURNS - 5;
export const PASS = 1.5;
const TURNS_NEEDED = TOTAL_TURNS - 2;
const PAUSE_MS = 900;
// The back-end change that adds the three telemetry headers.
const TELEMETRY_CHANGE = 'BRN-412';

export function userMessage(n: number): string {
  if (n % 5 === 0 && n > 5) return `What facts do you remember about turn ${Math.max(1, n - 12)}?`;
  const month = String(((n - 1) % 12) + 1).padStart(2, '0');
  const day = String((n % 28) + 1).padStart(2, '0');
  return (
    `Turn ${n}: Hostname build-runner-${n}.ops.internal at ${n}.${2 * n}.${3 * n}.${4 * n}:${4000 + n}. ` +
    `Owner: team-${(n % 7) + 1}. Cost: $${1234 * n}/month. Sprint goal: ship feature F-${n}. Deadline: 2026-${month}-${day}.`
  );
}

interface Sample {
  turn: number;
  oracle: number;
  pinned: number;
  memory: number;
  compressed: number;
}

const average = (values: number[]) => (values.length ? values.reduce((a, b) => a + b, 0) / values.length : 0);
const safeRatio = (late: number, early: number) => (early > 0 ? late / early : 0);

export async function run(ctx: LabTestContext): Promise<LabTestResult> {
  const { baseURL, corvinaKey } = await resolveCorvinaCreds();
  const model = await pickTestModel(ctx.modelOverride);
  ctx.log('=== Memory bounds proof ===');
  ctx.log(`Endpoint: ${baseURL}`);
  ctx.log(`Model:    ${model}`);
  ctx.log(`Turns:    ${TOTAL_TURNS}`);
  ctx.log('');
  ctx.log('Turn | Oracle | Pinned | Memory(KB) | Compressed | Recalls');
  ctx.log('-----|--------|--------|------------|------------|--------');

  const conversation: ChatTurn[] = [
    { role: 'system', content: 'You are a senior infrastructure consultant. Acknowledge or recall briefly.' },
  ];
  const samples: Sample[] = [];
  const headerSeen = { oracle: false, pinned: false, memory: false };
  let lastError = '';
  for (let n = 1; n <= TOTAL_TURNS; n++) {
    if (ctx.signal.aborted) break;
    conversation.push({ role: 'user', content: userMessage(n) });
    let result;
    try {
      result = await sendTurn(baseURL, corvinaKey, conversation, model, {}, ctx.signal);
    } catch (error) {
      lastError = errorText(error);
      ctx.log(`Turn ${n} failed: ${lastError}`);
      break;
    }
    const c = result.corvina;
    samples.push({
      turn: n,
      oracle: c.oracleSize,
      pinned: c.pinnedFacts,
      memory: c.memoryKb,
      compressed: c.compressedTokens,
    });
    if (c.oracleSize > 0) headerSeen.oracle = true;
    if (c.pinnedFacts > 0) headerSeen.pinned = true;
    if (c.memoryKb > 0) headerSeen.memory = true;
    ctx.log(
      `${pad(n, 4, true)} | ${pad(c.oracleSize, 6, true)} | ${pad(c.pinnedFacts, 6, true)} | ${pad(c.memoryKb, 10, true)} | ${pad(c.compressedTokens, 10, true)} | ${pad(c.recallCount, 7, true)}`,
    );
    ctx.chartPoint('oracle', n, c.oracleSize);
    ctx.chartPoint('pinned', n, c.pinnedFacts);
    ctx.chartPoint('memoryKb', n, c.memoryKb);
    conversation.push({ role: 'assistant', content: result.reply });
    try {
      await sleep(PAUSE_MS, ctx.signal);
    } catch {
      // A cancel ends the pause; the loop sees it before the next turn.
    }
  }

  if (!headerSeen.oracle && !headerSeen.pinned && !headerSeen.memory) {
    ctx.log('');
    ctx.log('Brenna did not surface any memory-bounds headers (X-Corvina-Kestrel-Oracle-Size,');
    ctx.log('X-Corvina-Kestrel-Pinned-Facts, X-Corvina-Kestrel-Memory-Kb).');
    ctx.log(`This test needs the Brenna build that ships those headers (${TELEMETRY_CHANGE}).`);
    ctx.log('Open Settings → API and confirm the configured Corvina endpoint, then ask');
    ctx.log('the Tamrik ops team for the Brenna deploy status.');
    return {
      ok: false,
      verdict: `Brenna build does not surface memory-bounds telemetry yet — needs ${TELEMETRY_CHANGE} deploy`,
      verdictNb: `Brenna-bygget eksponerer ikke minne-bounds-telemetri ennå — trenger ${TELEMETRY_CHANGE}-deploy`,
      output: '',
      metrics: [],
    };
  }

  const early = samples.filter((s) => s.turn >= EARLY_WINDOW[0] && s.turn <= EARLY_WINDOW[1]);
  const late = samples.filter((s) => s.turn >= LATE_WINDOW_FROM);
  const series = (pick: (s: Sample) => number) => {
    const e = average(early.map(pick));
    const l = average(late.map(pick));
    return { early: e, late: l, ratio: safeRatio(l, e) };
  };
  const oracle = series((s) => s.oracle);
  const pinned = series((s) => s.pinned);
  const memory = series((s) => s.memory);

  ctx.log('');
  ctx.log('=== PLATEAU ANALYSIS ===');
  ctx.log(
    `Oracle index:  early=${oracle.early.toFixed(0)}  late=${oracle.late.toFixed(0)}  ratio=${oracle.ratio.toFixed(2)}×`,
  );
  ctx.log(
    `Pinned facts:  early=${pinned.early.toFixed(0)}  late=${pinned.late.toFixed(0)}  ratio=${pinned.ratio.toFixed(2)}×`,
  );
  ctx.log(
    `Memory (KB):   early=${memory.early.toFixed(0)}     late=${memory.late.toFixed(0)}     ratio=${memory.ratio.toFixed(2)}×`,
  );

  ctx.metric('totalTurns', samples.length);
  ctx.metric('lateOracleIndexSize', oracle.late);
  ctx.metric('latePinnedFacts', pinned.late);
  ctx.metric('lateMemoryKb', memory.late);
  ctx.metric('oracleGrowthRatio', oracle.ratio);
  ctx.metric('pinnedGrowthRatio', pinned.ratio);
  ctx.metric('memoryGrowthRatio', memory.ratio);

  // Only series that reported a value take part.
  const checks = [
    { seen: headerSeen.oracle, name: 'oracle index', nameNb: 'oracle-indeks', ratio: oracle.ratio },
    { seen: headerSeen.pinned, name: 'pinned facts', nameNb: 'pinnede fakta', ratio: pinned.ratio },
    { seen: headerSeen.memory, name: 'memory KB', nameNb: 'minne KB', ratio: memory.ratio },
  ]
    .filter((check) => check.seen)
    .map((check) => ({ ...check, pass: check.ratio > 0 && check.ratio <= PASS }));
  const allOk = checks.length > 0 && checks.every((check) => check.pass);
  const base = { output: '', metrics: [] };

  // A run that stopped on a failed turn is reported as aborted and never as a pass beside it.
  if (lastError) {
    return {
      ...base,
      ok: false,
      verdict: `Aborted at turn ${samples.length + 1}: ${lastError}`,
      verdictNb: `Avbrutt på tur ${samples.length + 1}: ${lastError}`,
    };
  }
  if (samples.length < TURNS_NEEDED) {
    return {
      ...base,
      ok: false,
      verdict: `Insufficient samples — only ${samples.length}/${TOTAL_TURNS} turns completed`,
      verdictNb: `For få samples — bare ${samples.length}/${TOTAL_TURNS} turer fullført`,
    };
  }
  if (allOk) {
    const list = (name: (c: (typeof checks)[number]) => string) =>
      checks.map((c) => `${name(c)} ${c.ratio.toFixed(2)}×`).join(', ');
    return {
      ...base,
      ok: true,
      verdict: `Bounds CONFIRMED — ${list((c) => c.name)} (≤${PASS}× threshold)`,
      verdictNb: `Bounds BEKREFTET — ${list((c) => c.nameNb)} (≤${PASS}× terskel)`,
    };
  }
  const failed = checks.filter((c) => !c.pass);
  const list = (name: (c: (typeof checks)[number]) => string) =>
    failed.map((c) => `${name(c)} (${c.ratio.toFixed(2)}×)`).join(', ');
  return {
    ...base,
    ok: false,
    verdict: `Bounds NOT confirmed — failed: ${list((c) => c.name)} (need ≤${PASS}×)`,
    verdictNb: `Bounds IKKE bekreftet — feilet: ${list((c) => c.nameNb)} (krever ≤${PASS}×)`,
  };
}
