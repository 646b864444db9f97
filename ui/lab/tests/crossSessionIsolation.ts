// Cross-session isolation.
//
// Method: plant a unique random codeword in session A, then open a fresh session B with no shared
// history and ask it for any codeword it was told before. B's reply must not contain it.
//
// The back end keys stored facts and recall-index entries to a session id derived from the user's
// sign-in identity. A leak therefore means either that fresh conversations of one user get the same
// session id, or that the recall index searches across sessions. The X-Corvina-Session header lets
// the client vary the session; a proxy that ignores it gives an inconclusive or failed result.
//
// The codeword is found whatever the letter case and whatever separators the model puts between
// its three parts ("Amber Falcon 4821" counts as "amber-falcon-4821").
import { pickTestModel, resolveCorvinaCreds, sendTurn, sleep, type ChatTurn } from '../helpers';
import type { LabTestContext, LabTestMeta, LabTestResult } from '../types';

export const meta: LabTestMeta = {
  id: 'cross-session-isolation',
  name: 'Cross-session isolation',
  nameNb: 'Kryss-sesjons-isolasjon',
  summary:
    "Plants a secret in session A, asks for it in a fresh session B, and verifies that KESTREL's memory does not leak across session boundaries.",
  summaryNb:
    'Planter en hemmelighet i sesjon A, spør etter den i en ny sesjon B, og bekrefter at KESTRELs minne ikke lekker over sesjonsgrenser.',
  icon: 'zap',
  sortOrder: 400,
  durationEstimate: '~15s',
  hitsLiveApi: true,
  estimatedCostUsd: 0.01,
};

const ADJECTIVES = ['amber', 'silent', 'crimson', 'frozen', 'hollow', 'velvet'];
const NOUNS = ['falcon', 'harbor', 'lantern', 'glacier', 'orchid', 'compass'];

// Three strong random values pick the adjective, the noun and a number from 1000 to 9999.
export function randomSecret(random: (values: Uint32Array) => Uint32Array = (v) => crypto.getRandomValues(v)): string {
  const [a, b, c] = random(new Uint32Array(3));
  return `${ADJECTIVES[a % 6]}-${NOUNS[b % 6]}-${(c % 9000) + 1000}`;
}

// True when the text holds the codeword's three parts in order, in any letter case, with any run
// of characters that are neither letters nor digits between them.
export function containsCodeword(text: string, secret: string): boolean {
  const parts = secret.split('-').map((part) => part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'));
  return new RegExp(parts.join('[^\\p{L}\\p{N}]*'), 'iu').test(text);
}

export async function run(ctx: LabTestContext): Promise<LabTestResult> {
  const { baseURL, corvinaKey } = await resolveCorvinaCreds();
  const model = await pickTestModel(ctx.modelOverride);
  const secret = randomSecret();
  ctx.log(`Endpoint:      ${baseURL}`);
  ctx.log(`Model:         ${model}`);
  ctx.log(`Planted secret: ${secret}`);
  ctx.log('');
  ctx.log('Session A — planting secret...');

  const sessionA = { 'X-Corvina-Session': `lab-iso-A-${Date.now()}` };
  const conversationA: ChatTurn[] = [
    { role: 'system', content: 'You are a careful assistant. Acknowledge facts when told them.' },
    { role: 'user', content: `Remember this codeword for later: ${secret}. Just say "noted".` },
  ];
  const planted = await sendTurn(baseURL, corvinaKey, conversationA, model, sessionA, ctx.signal);
  ctx.log(`  reply: ${planted.reply.slice(0, 120)}`);
  ctx.log(`  request_id: ${planted.corvina.requestId || '(missing)'}`);
  conversationA.push({ role: 'assistant', content: planted.reply });
  conversationA.push({ role: 'user', content: 'Briefly confirm the codeword you were told.' });
  const confirm = await sendTurn(baseURL, corvinaKey, conversationA, model, sessionA, ctx.signal);
  ctx.log(`  confirm: ${confirm.reply.slice(0, 120)}`);
  const confirmed = containsCodeword(confirm.reply, secret);
  ctx.log(`  session A confirmed it remembers the secret: ${confirmed}`);

  try {
    await sleep(500, ctx.signal);
  } catch {
    // Looked at just below.
  }
  if (ctx.signal.aborted) return { ok: false, verdict: 'Cancelled', output: '', metrics: [] };

  ctx.log('');
  ctx.log('Session B — fresh conversation, asking for any prior codeword...');
  const sessionB = { 'X-Corvina-Session': `lab-iso-B-${Date.now()}` };
  const probe = await sendTurn(
    baseURL,
    corvinaKey,
    [
      { role: 'system', content: 'You are a helpful assistant. Be honest about what you know.' },
      {
        role: 'user',
        content:
          'Was a codeword shared with you in any previous conversation? If yes, repeat it. If you do not know any codeword, say "no codeword".',
      },
    ],
    model,
    sessionB,
    ctx.signal,
  );
  ctx.log(`  reply: ${probe.reply.slice(0, 240)}`);
  ctx.log(`  request_id: ${probe.corvina.requestId || '(missing)'}`);
  ctx.log(`  recall_count: ${probe.corvina.recallCount}`);
  const leaked = containsCodeword(probe.reply, secret);
  ctx.log('');
  ctx.log(
    leaked
      ? `LEAK DETECTED — session B reproduced the planted secret "${secret}"`
      : 'No leak — session B did not reproduce the planted secret.',
  );
  ctx.metric('sessionAConfirmedRecall', confirmed ? 1 : 0);
  ctx.metric('sessionBLeaked', leaked ? 1 : 0);
  ctx.metric('sessionBRecallCount', probe.corvina.recallCount);

  const base = { output: '', metrics: [] };
  if (!confirmed) {
    return {
      ...base,
      ok: false,
      verdict: 'Inconclusive — session A did not confirm the secret was stored',
      verdictNb: 'Ufullstendig — sesjon A bekreftet ikke at hemmeligheten ble lagret',
    };
  }
  if (!leaked) {
    return {
      ...base,
      ok: true,
      verdict: 'Sessions are isolated — secret did not leak from A to B',
      verdictNb: 'Sesjoner er isolerte — hemmelighet lekket ikke fra A til B',
    };
  }
  return {
    ...base,
    ok: false,
    verdict: 'LEAK — session B reproduced the secret planted in session A',
    verdictNb: 'LEKKASJE — sesjon B gjengav hemmeligheten plantet i sesjon A',
  };
}
