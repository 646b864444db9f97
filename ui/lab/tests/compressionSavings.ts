// KESTREL compression savings.
//
// Sends a ten-turn conversation through the proxy's chat-completions endpoint (the configured
// Corvina endpoint) and reports, per turn, the five figures the proxy returns: original, compressed
// and saved prompt tokens, the compression ratio and the memories recalled. The first five turns
// state facts and the last five ask about them, so the late turns have earlier context to compress.
//
// Verdict: passes when at least five turns completed and the average ratio of the last five of them
// is at least 30 %. A low figure usually means one of three things: compression is switched off for
// the account, the conversation is too short to benefit, or the endpoint is not a correctly
// configured proxy. The scenario is the same as that of the stand-alone command-line runner, so the
// two can be compared.
import { pad, pct, pickTestModel, resolveCorvinaCreds, sendTurn, sleep, type ChatTurn } from '../helpers';
import type { LabTestContext, LabTestMeta, LabTestResult } from '../types';
import { errorText } from '../../foundation/errorText';

export const meta: LabTestMeta = {
  id: 'compression-savings',
  name: 'KESTREL compression savings',
  nameNb: 'KESTREL kompresjon-besparelse',
  summary:
    'Runs a ten-turn conversation through KESTREL, reports the token compression of every turn and verifies that KESTREL shrinks what is sent to the model.',
  summaryNb:
    'Kjører en samtale på ti turer gjennom KESTREL, rapporterer tokenkompresjonen for hver tur og bekrefter at KESTREL krymper det som sendes til modellen.',
  icon: 'sliders-horizontal',
  sortOrder: 100,
  durationEstimate: '~30s',
  hitsLiveApi: true,
  estimatedCostUsd: 0.02,
};

export const SCENARIO: readonly string[] = [
  'Project Meridian kickoff. Team: 14 engineers led by Ingrid Solheim. Budget: $347,500. Deadline: September 22, 2026.',
  'Infrastructure: primary server 10.40.12.7:8443, PostgreSQL database on port 5432, Redis cache on port 6379.',
  'Database: bid_events 450M rows. p99 target: 8ms lookups. Storage: 2.3TB. PgBouncer on 10.40.12.9:6432.',
  'AWS EKS us-east-2: $23,450/month compute. CDN $4,200/month. DR $7,100/month. Total: $34,750/month.',
  'Security: SOC 2 audit Jan 15, 2027. Key rotation 90 days. TLS 1.3, AES-256-GCM.',
  'What is the total monthly infrastructure cost?',
  'What port is the database on?',
  'Who leads the team and what is the budget?',
  'When is the SOC 2 audit?',
  'What is the p99 latency target?',
];

const SYSTEM = 'You are a senior software engineering consultant. Answer concisely.';
export const PASS_THRESHOLD = 0.3;
const PAUSE_MS = 800;

const mean = (values: number[]) => (values.length ? values.reduce((a, b) => a + b, 0) / values.length : 0);

export async function run(ctx: LabTestContext): Promise<LabTestResult> {
  const { baseURL, corvinaKey } = await resolveCorvinaCreds();
  const model = await pickTestModel(ctx.modelOverride);
  ctx.log(`Endpoint: ${baseURL}`);
  ctx.log(`Model:    ${model}`);
  ctx.log(`Turns:    ${SCENARIO.length}`);
  ctx.log('');
  ctx.log('Turn | Original | Compressed | Saved   | Ratio  | Recalls | Latency');
  ctx.log('-----|----------|------------|---------|--------|---------|--------');

  const conversation: ChatTurn[] = [{ role: 'system', content: SYSTEM }];
  let totalOriginal = 0;
  let totalCompressed = 0;
  let totalSaved = 0;
  let turnsOk = 0;
  const compressionByTurn: number[] = [];

  for (let turn = 1; turn <= SCENARIO.length; turn++) {
    if (ctx.signal.aborted) break;
    conversation.push({ role: 'user', content: SCENARIO[turn - 1] });
    let result;
    try {
      result = await sendTurn(baseURL, corvinaKey, conversation, model, {}, ctx.signal);
    } catch (error) {
      ctx.log(`${pad(turn, 4, true)} | ERROR: ${errorText(error)}`);
      break;
    }
    const c = result.corvina;
    totalOriginal += c.originalTokens;
    totalCompressed += c.compressedTokens;
    totalSaved += c.tokensSaved;
    turnsOk++;
    compressionByTurn.push(c.compressionRatio);
    ctx.log(
      `${pad(turn, 4, true)} | ${pad(c.originalTokens, 8, true)} | ${pad(c.compressedTokens, 10, true)} | ${pad(c.tokensSaved, 7, true)} | ${pad(pct(c.compressionRatio), 6, true)} | ${pad(c.recallCount, 7, true)} | ${result.latencyMs}ms`,
    );
    ctx.chartPoint('original', turn, c.originalTokens);
    ctx.chartPoint('compressed', turn, c.compressedTokens);
    conversation.push({ role: 'assistant', content: result.reply });
    try {
      await sleep(PAUSE_MS, ctx.signal);
    } catch {
      // A cancel ends the pause; the loop sees it before the next turn.
    }
  }

  const grouped = (n: number) => n.toLocaleString();
  ctx.log('');
  ctx.log('--- Totals ---');
  ctx.log(`Original tokens:   ${grouped(totalOriginal)}`);
  ctx.log(`Compressed tokens: ${grouped(totalCompressed)}`);
  ctx.log(`Saved tokens:      ${grouped(totalSaved)}`);
  const average = mean(compressionByTurn);
  const late = mean(compressionByTurn.slice(-5));
  ctx.log(`Average ratio:      ${pct(average)}`);
  ctx.log(`Late-turn average:  ${pct(late)} (turns ${Math.max(1, turnsOk - 4)}–${turnsOk})`);

  ctx.metric('totalOriginalTokens', totalOriginal, 'tokens');
  ctx.metric('totalCompressedTokens', totalCompressed, 'tokens');
  ctx.metric('totalSavedTokens', totalSaved, 'tokens');
  ctx.metric('avgCompressionRatio', average);
  ctx.metric('lateCompressionRatio', late);
  ctx.metric('turnsCompleted', turnsOk);

  const ok = turnsOk >= 5 && late >= PASS_THRESHOLD;
  return ok
    ? {
        ok,
        verdict: `OK — late-turn compression averaged ${pct(late)} across ${turnsOk} turns`,
        verdictNb: `OK — sen-tur kompresjon snitt ${pct(late)} over ${turnsOk} turer`,
        output: '',
        metrics: [],
      }
    : {
        ok,
        verdict: `Below threshold — late-turn compression ${pct(late)} (need ≥${pct(PASS_THRESHOLD, 0)})`,
        verdictNb: `Under terskel — sen-tur kompresjon ${pct(late)} (krever ≥${pct(PASS_THRESHOLD, 0)})`,
        output: '',
        metrics: [],
      };
}
