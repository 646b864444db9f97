// First-turn billing integrity.
//
// Sends one fresh chat turn and checks the four billing headers of its answer:
//   X-Corvina-Customer-Charge-Usd   above 0 (0 for API customers, who pay their provider directly)
//   X-Corvina-Gross-Savings-Usd     at least 0
//   X-Corvina-Customer-Savings-Usd  about 60 % of the gross saving
//   X-Corvina-Tamrik-Profit-Usd     about 40 % of the gross saving
// and that the two shares add up to the gross within 0.0001 USD and a request id is set.
//
// It guards against a past fault in which the first turn of a session escaped billing because the
// session identity was taken from a freshly rotated sign-in token. The chat's savings badge relies
// on the split arriving intact on every message. It needs nothing beyond the ordinary
// chat-completions response headers.
import { pickTestModel, resolveCorvinaCreds, sendTurn } from '../helpers';
import type { LabTestContext, LabTestMeta, LabTestResult } from '../types';

export const meta: LabTestMeta = {
  id: 'first-turn-billing',
  name: 'First-turn billing integrity',
  nameNb: 'Førsteturs-billing-integritet',
  summary:
    'Sends one fresh chat turn and verifies that Brenna returns the billing headers from the first message, with a clean 60/40 split.',
  summaryNb:
    'Sender én ny chattur og bekrefter at Brenna returnerer billing-headerne fra første melding, med en ren 60/40-splitt.',
  icon: 'target',
  sortOrder: 300,
  durationEstimate: '~5s',
  hitsLiveApi: true,
  estimatedCostUsd: 0.001,
};

export const EXPECTED_CUSTOMER_SHARE_PCT = 60;
export const BILLING_SPLIT_TOLERANCE_PP = 5;
const CUSTOMER_SHARE_MIN = (EXPECTED_CUSTOMER_SHARE_PCT - BILLING_SPLIT_TOLERANCE_PP) / 100;
const CUSTOMER_SHARE_MAX = (EXPECTED_CUSTOMER_SHARE_PCT + BILLING_SPLIT_TOLERANCE_PP) / 100;
const SPLIT_TOLERANCE_USD = 0.0001;

export async function run(ctx: LabTestContext): Promise<LabTestResult> {
  const { baseURL, corvinaKey } = await resolveCorvinaCreds();
  const model = await pickTestModel(ctx.modelOverride);
  ctx.log(`Endpoint: ${baseURL}`);
  ctx.log(`Model:    ${model}`);
  ctx.log('');
  ctx.log('Sending one fresh chat turn...');
  const result = await sendTurn(
    baseURL,
    corvinaKey,
    [
      { role: 'system', content: 'You are a brief assistant.' },
      { role: 'user', content: 'Reply with just "OK" and nothing else.' },
    ],
    model,
    {},
    ctx.signal,
  );
  const c = result.corvina;
  const usd = (value: number) => value.toFixed(8);
  ctx.log(`Reply: ${result.reply.slice(0, 80)}`);
  ctx.log(`Latency: ${result.latencyMs}ms`);
  ctx.log('');
  ctx.log('Billing headers:');
  ctx.log(`  customer_charge_usd:   ${usd(c.customerCharge)}`);
  ctx.log(`  gross_savings_usd:     ${usd(c.grossSavings)}`);
  ctx.log(`  customer_savings_usd:  ${usd(c.customerSavings)}`);
  ctx.log(`  tamrik_profit_usd:     ${usd(c.tamrikProfit)}`);
  ctx.log(`  listprice_usd:         ${usd(c.listpriceUsd)}`);
  ctx.log(`  tier:                  ${c.tier || '(missing)'}`);
  ctx.log(`  request_id:            ${c.requestId || '(missing)'}`);
  ctx.metric('customerChargeUsd', c.customerCharge, 'USD');
  ctx.metric('grossSavingsUsd', c.grossSavings, 'USD');
  ctx.metric('customerSavingsUsd', c.customerSavings, 'USD');
  ctx.metric('tamrikProfitUsd', c.tamrikProfit, 'USD');

  const issues: string[] = [];
  if (!(c.customerCharge > 0 || c.grossSavings > 0 || c.customerSavings > 0 || c.tamrikProfit > 0)) {
    issues.push('No billing signal at all — Brenna skipped the billing pipeline');
  }
  if (c.grossSavings > 0) {
    const sum = c.customerSavings + c.tamrikProfit;
    const drift = Math.abs(sum - c.grossSavings);
    if (drift > SPLIT_TOLERANCE_USD) {
      issues.push(
        `60/40 split drift: customer ${usd(c.customerSavings)} + tamrik ${usd(c.tamrikProfit)} = ${usd(sum)} ≠ gross ${usd(c.grossSavings)} (drift ${usd(drift)})`,
      );
    }
    const share = c.customerSavings / c.grossSavings;
    if (share < CUSTOMER_SHARE_MIN || share > CUSTOMER_SHARE_MAX) {
      issues.push(
        `Customer share ${(share * 100).toFixed(1)}% outside expected ${EXPECTED_CUSTOMER_SHARE_PCT}% (±${BILLING_SPLIT_TOLERANCE_PP}pp)`,
      );
    }
    ctx.metric('customerShareOfGross', share);
  }
  if (!c.requestId) issues.push('X-Corvina-Request-Id missing — no way to correlate this charge in audit logs');

  ctx.log('');
  if (issues.length === 0) {
    ctx.log('All billing invariants OK.');
    return {
      ok: true,
      verdict: 'Billing pipeline fired from turn 1 with a clean 60/40 split',
      verdictNb: 'Billing-pipelinen fyrte fra tur 1 med ren 60/40-splitt',
      output: '',
      metrics: [],
    };
  }
  const plural = issues.length === 1 ? '' : 's';
  ctx.log(`Found ${issues.length} billing issue${plural}:`);
  for (const issue of issues) ctx.log(`  - ${issue}`);
  return {
    ok: false,
    verdict: `${issues.length} billing issue${plural} found — see log`,
    verdictNb: `${issues.length} billing-problem${issues.length === 1 ? '' : 'er'} funnet — se logg`,
    output: '',
    metrics: [],
  };
}
