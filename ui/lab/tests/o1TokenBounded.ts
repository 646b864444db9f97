// O(1) token-bounded proof.
//
// Every turn adds new facts, so a client that resends the history sends a prompt that grows
// linearly with the turn number. The original-tokens figure the proxy reports grows that way; the
// compressed-tokens figure (what the model really receives) must level off instead.
//
// Verdict: passes when at least 25 turns completed and the average compressed tokens of turns 25
// to 30 are at most 1.5 times those of turns 5 to 10. A purely linear client would reach about three
// to four times by turn 30. A run that stopped on a failed turn never passes. The test sends 30 real
// calls: run it on a fast or budget model.
import { pad, pct, pickTestModel, resolveCorvinaCreds, sendTurn, sleep, type ChatTurn } from '../helpers';
import type { LabTestContext, LabTestMeta, LabTestResult } from '../types';
import { errorText } from '../../foundation/errorText';

export const meta: LabTestMeta = {
  id: 'o1-token-bounded',
  name: 'O(1) token-bounded proof',
  nameNb: 'O(1) token-bevis',
  summary:
    "A 30-turn conversation with linearly growing facts that shows KESTREL's compressed-token output staying bounded while the raw history grows linearly.",
  summaryNb:
    'En samtale på 30 turer med lineært voksende fakta som viser at KESTRELs komprimerte tokens holder seg begrenset mens rå historikk vokser lineært.',
  icon: 'flask-conical',
  sortOrder: 200,
  durationEstimate: '~90s',
  hitsLiveApi: true,
  estimatedCostUsd: 0.05,
};

export const TOTAL_TURNS = 30;
export const EARLY_WINDOW = [5, 10] as const;
export const LATE_WINDOW_FROM = TOTAL_TURNS - 5;
export const PASS_THRESHOLD = 1.5;
const TURNS_NEEDED = 25;
const PAUSE_MS = 1200;
// The proxy's host, shown in the banner whatever endpoint is configured.
const PROXY_HOST = 'api.tamrik.no';

if (LATE_WINDOW_FROM <= EARLY_WINDOW[1]) {
  throw new Error(
    `o1TokenBounded: early window [${EARLY_WINDOW[0]}, ${EARLY_WINDOW[1]}] overlaps late window [${LATE_WINDOW_FROM}, ${TOTAL_TURNS}] — TOTAL_TURNS too small`,
  );
}

const TEAM = ['Astrid', 'Jonas', 'Sigrid', 'Emil', 'Nora'];
const ROLES = ['backend', 'frontend', 'infra', 'QA', 'design'];

export function userMessage(n: number): string {
  if (n > 20) return `What do you remember about turn ${n - 15}? Report the budget, server address, and team member.`;
  const month = String(((n - 1) % 12) + 1).padStart(2, '0');
  return (
    `Turn ${n}: Server ${n}.${2 * n}.${3 * n}.${4 * n}:${3000 + n}, budget $${10000 * n}, ` +
    `team member ${TEAM[n % 5]} is responsible for ${ROLES[n % 5]}. Sprint velocity: ${30 + n} points. Deadline: 2026-${month}-15.`
  );
}

interface Sample {
  turn: number;
  original: number;
  compressed: number;
  ratio: number;
}

const average = (values: number[]) => (values.length ? values.reduce((a, b) => a + b, 0) / values.length : 0);

export async function run(ctx: LabTestContext): Promise<LabTestResult> {
  const { baseURL, corvinaKey } = await resolveCorvinaCreds();
  const model = await pickTestModel(ctx.modelOverride);
  ctx.log(`=== O(1) Proof via ${PROXY_HOST} ===`);
  ctx.log(`Model:  ${model}`);
  ctx.log(`Turns:  ${TOTAL_TURNS}`);
  ctx.log('');
  ctx.log('Turn | Original | Compressed | Saved   | Ratio  | Recalls');
  ctx.log('-----|----------|------------|---------|--------|--------');

  const conversation: ChatTurn[] = [
    { role: 'system', content: 'You are a senior consultant helping plan a software project. Be concise.' },
  ];
  const samples: Sample[] = [];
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
    samples.push({ turn: n, original: c.originalTokens, compressed: c.compressedTokens, ratio: c.compressionRatio });
    ctx.log(
      `${pad(n, 4, true)} | ${pad(c.originalTokens, 8, true)} | ${pad(c.compressedTokens, 10, true)} | ${pad(c.tokensSaved, 7, true)} | ${pad(pct(c.compressionRatio), 6, true)} | ${pad(c.recallCount, 7, true)}`,
    );
    ctx.chartPoint('original', n, c.originalTokens);
    ctx.chartPoint('compressed', n, c.compressedTokens);
    conversation.push({ role: 'assistant', content: result.reply });
    try {
      await sleep(PAUSE_MS, ctx.signal);
    } catch {
      // A cancel ends the pause; the loop sees it before the next turn.
    }
  }

  const early = samples.filter((s) => s.turn >= EARLY_WINDOW[0] && s.turn <= EARLY_WINDOW[1]);
  const late = samples.filter((s) => s.turn >= LATE_WINDOW_FROM);
  const earlyOriginal = average(early.map((s) => s.original));
  const lateOriginal = average(late.map((s) => s.original));
  const earlyCompressed = average(early.map((s) => s.compressed));
  const lateCompressed = average(late.map((s) => s.compressed));

  ctx.log('');
  ctx.log('=== O(1) ANALYSIS ===');
  ctx.log(`Early (turns 5–10) avg original:    ${earlyOriginal.toFixed(0)} tokens`);
  ctx.log(`Late  (turns ${LATE_WINDOW_FROM}–${TOTAL_TURNS}) avg original:  ${lateOriginal.toFixed(0)} tokens`);
  ctx.log(`Early (turns 5–10) avg compressed:  ${earlyCompressed.toFixed(0)} tokens`);
  ctx.log(`Late  (turns ${LATE_WINDOW_FROM}–${TOTAL_TURNS}) avg compressed: ${lateCompressed.toFixed(0)} tokens`);
  const originalGrowth = earlyOriginal > 0 ? lateOriginal / earlyOriginal : 0;
  const compressedGrowth = earlyCompressed > 0 ? lateCompressed / earlyCompressed : 0;
  ctx.log(`Original growth ratio:  ${originalGrowth.toFixed(2)}× (history accumulates linearly — expected)`);
  ctx.log(`Compressed growth ratio: ${compressedGrowth.toFixed(2)}× (must stay bounded to prove O(1))`);

  ctx.metric('totalTurns', samples.length);
  ctx.metric('earlyAvgCompressedTokens', earlyCompressed);
  ctx.metric('lateAvgCompressedTokens', lateCompressed);
  ctx.metric('compressedGrowthFactor', compressedGrowth);
  ctx.metric('originalGrowthFactor', originalGrowth);

  // A run that stopped on a failed turn is reported as aborted and never as a pass beside it.
  const bounded = samples.length >= TURNS_NEEDED && compressedGrowth > 0 && compressedGrowth <= PASS_THRESHOLD;
  const base = { output: '', metrics: [] };
  if (lastError) {
    return {
      ...base,
      ok: false,
      verdict: `Run aborted at turn ${samples.length + 1}: ${lastError}`,
      verdictNb: `Avbrutt på tur ${samples.length + 1}: ${lastError}`,
    };
  }
  if (!bounded) {
    return {
      ...base,
      ok: false,
      verdict: `O(1) NOT confirmed — compressed tokens grew ${compressedGrowth.toFixed(2)}× (need ≤${PASS_THRESHOLD}×)`,
      verdictNb: `O(1) IKKE bekreftet — komprimerte tokens vokste ${compressedGrowth.toFixed(2)}× (krever ≤${PASS_THRESHOLD}×)`,
    };
  }
  return {
    ...base,
    ok: true,
    verdict: `O(1) CONFIRMED — compressed tokens stayed within ${compressedGrowth.toFixed(2)}× while raw history grew ${originalGrowth.toFixed(2)}×`,
    verdictNb: `O(1) BEKREFTET — komprimerte tokens holdt seg innen ${compressedGrowth.toFixed(2)}× mens rå historikk vokste ${originalGrowth.toFixed(2)}×`,
  };
}
