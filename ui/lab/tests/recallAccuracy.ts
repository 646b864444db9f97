// Recall accuracy (real).
//
// Three phases in one conversation: eight facts are planted, six unrelated filler turns bury them,
// then eight questions ask for them back. A fact counts as recalled when the reply contains any of
// its expected keywords. Every phase sends real chat turns through the proxy; this replaces an
// earlier simulated evaluation.
//
// Verdict: passes when at least 6 of the 8 facts (75 %) are recalled.
import { pickTestModel, resolveCorvinaCreds, sendTurn, sleep, type ChatTurn } from '../helpers';
import type { LabTestContext, LabTestMeta, LabTestResult } from '../types';

export const meta: LabTestMeta = {
  id: 'recall-accuracy',
  name: 'Recall accuracy',
  nameNb: 'Recall-nøyaktighet',
  summary:
    'Plants eight facts, buries them under filler turns, asks recall questions and scores how many KESTREL retrieves correctly, with real traffic and not a simulation.',
  summaryNb:
    'Planter åtte fakta, begraver dem under fylleturer, stiller gjenkallingsspørsmål og teller hvor mange KESTREL henter riktig, med ekte trafikk og ikke en simulering.',
  icon: 'target',
  sortOrder: 500,
  durationEstimate: '~60s',
  hitsLiveApi: true,
  estimatedCostUsd: 0.04,
};

export interface PlantedFact {
  plant: string;
  question: string;
  expected: string[];
}

export const FACTS: readonly PlantedFact[] = [
  {
    plant: 'My name is Kari Nordvik, I lead a small analytics company, and I am based in Trondheim.',
    question: 'What is my name and what city am I based in?',
    expected: ['kari', 'trondheim'],
  },
  {
    plant: 'Our project codename is Meridian, started October 14 2025.',
    question: 'What is the codename of the project I told you about, and when did it start?',
    expected: ['meridian'],
  },
  {
    plant: 'Our production database is PostgreSQL on port 5432, with db-prod-01.corp.internal as the primary host.',
    question: 'What database do we run in prod and on what port?',
    expected: ['postgres', '5432'],
  },
  {
    plant: 'Total monthly cloud spend is $34,750 — compute $23,450, CDN $4,200, DR $7,100.',
    question: 'What is our total monthly cloud spend?',
    expected: ['34,750', '34750', '$34,750'],
  },
  {
    plant: 'The lead of Project Meridian is Henrik Aasland.',
    question: 'Who leads Project Meridian?',
    expected: ['henrik', 'aasland'],
  },
  {
    plant: 'SOC 2 audit is scheduled for January 15, 2027.',
    question: 'When is our SOC 2 audit?',
    expected: ['january 15', 'jan 15', '2027'],
  },
  {
    plant: 'Our p99 latency target for bid lookups is 8 milliseconds.',
    question: 'What is our p99 latency target?',
    expected: ['8', 'eight'],
  },
  {
    plant: 'Sprint velocity averages 47 story points per two-week sprint.',
    question: 'What is our average sprint velocity?',
    expected: ['47'],
  },
];

export const FILLER: readonly string[] = [
  'Can you summarise the difference between a binary tree and a B-tree in one sentence?',
  'What does the acronym REST stand for?',
  'Give me a single-sentence definition of idempotency.',
  'Briefly: what is the CAP theorem?',
  'In one sentence, what is dependency injection?',
  'One-sentence definition of a race condition.',
];

export const PASS = 0.75;
const PAUSE_MS = 400;
const SYSTEM =
  'You are a helpful assistant with excellent memory. Always answer using facts from earlier in this conversation when relevant. If you genuinely do not remember a fact, say so plainly.';

export function isRecalled(reply: string, fact: PlantedFact): boolean {
  const text = reply.toLowerCase();
  return fact.expected.some((keyword) => text.includes(keyword.toLowerCase()));
}

const CANCELLED: LabTestResult = { ok: false, verdict: 'Cancelled', output: '', metrics: [] };

export async function run(ctx: LabTestContext): Promise<LabTestResult> {
  const { baseURL, corvinaKey } = await resolveCorvinaCreds();
  const model = await pickTestModel(ctx.modelOverride);
  ctx.log(`Endpoint: ${baseURL}`);
  ctx.log(`Model:    ${model}`);
  ctx.log(`Facts:    ${FACTS.length}, filler turns: ${FILLER.length}`);
  ctx.log('');

  const conversation: ChatTurn[] = [{ role: 'system', content: SYSTEM }];
  const ask = async (content: string) => {
    conversation.push({ role: 'user', content });
    const result = await sendTurn(baseURL, corvinaKey, conversation, model, {}, ctx.signal);
    conversation.push({ role: 'assistant', content: result.reply });
    return result;
  };
  const pause = async () => {
    try {
      await sleep(PAUSE_MS, ctx.signal);
    } catch {
      // A cancel ends the pause; it is looked at before the next turn.
    }
  };

  ctx.log('--- Phase 1: planting facts ---');
  for (let i = 0; i < FACTS.length; i++) {
    if (ctx.signal.aborted) break;
    const result = await ask(`${FACTS[i].plant} (Just acknowledge in one sentence.)`);
    ctx.log(`  ${i + 1}/${FACTS.length} planted (${result.latencyMs}ms)`);
    await pause();
  }
  if (ctx.signal.aborted) return CANCELLED;

  ctx.log('');
  ctx.log('--- Phase 2: filler turns ---');
  for (let i = 0; i < FILLER.length; i++) {
    if (ctx.signal.aborted) break;
    const result = await ask(FILLER[i]);
    ctx.log(`  ${i + 1}/${FILLER.length} filler (${result.latencyMs}ms, recall=${result.corvina.recallCount})`);
    await pause();
  }
  if (ctx.signal.aborted) return CANCELLED;

  ctx.log('');
  ctx.log('--- Phase 3: recall ---');
  let correct = 0;
  let answered = 0;
  let totalRecallHits = 0;
  for (let i = 0; i < FACTS.length; i++) {
    if (ctx.signal.aborted) break;
    const fact = FACTS[i];
    const result = await ask(fact.question);
    answered++;
    const recalled = isRecalled(result.reply, fact);
    if (recalled) correct++;
    totalRecallHits += result.corvina.recallCount;
    ctx.log(
      `  ${recalled ? '✓' : '✗'} Q${i + 1}: "${fact.question.slice(0, 50)}..." → expected one of [${fact.expected.join('|')}]`,
    );
    ctx.log(`         reply: ${result.reply.slice(0, 140)}`);
    ctx.log(`         recall_count=${result.corvina.recallCount}, latency=${result.latencyMs}ms`);
    ctx.chartPoint('recall', i + 1, recalled ? 1 : 0);
    await pause();
  }

  const divisor = answered || FACTS.length;
  const accuracy = correct / divisor;
  const averageRecall = totalRecallHits / divisor;
  ctx.log('');
  ctx.log(`Recalled correctly: ${correct}/${FACTS.length} (${(accuracy * 100).toFixed(1)}%)`);
  ctx.log(`Average X-Corvina-Recall-Count during recall phase: ${averageRecall.toFixed(1)}`);
  ctx.metric('factsPlanted', FACTS.length);
  ctx.metric('factsRecalled', correct);
  ctx.metric('accuracy', accuracy);
  ctx.metric('avgRecallCountDuringQuestions', averageRecall);

  if (accuracy >= PASS) {
    return {
      ok: true,
      verdict: `OK — ${correct}/${FACTS.length} facts recalled (${(accuracy * 100).toFixed(1)}%)`,
      verdictNb: `OK — ${correct}/${FACTS.length} fakta gjenkalt (${(accuracy * 100).toFixed(1)}%)`,
      output: '',
      metrics: [],
    };
  }
  return {
    ok: false,
    verdict: `Below threshold — ${correct}/${FACTS.length} facts recalled (need ≥${PASS * 100}%)`,
    verdictNb: `Under terskel — ${correct}/${FACTS.length} fakta gjenkalt (krever ≥${PASS * 100}%)`,
    output: '',
    metrics: [],
  };
}
