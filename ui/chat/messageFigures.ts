// What the details under an answer show, worked out from the message's figures: compression share,
// billing rows, the direct-route cost estimate, the mode notice and the trust level.
import type { Message } from '../foundation/chatStore';

export function compressionPercent(ratio: number | undefined): number | null {
  if (ratio === undefined || !Number.isFinite(ratio) || ratio <= 0) return null;
  const pct = Math.round(ratio > 1 ? ratio : ratio * 100);
  return Math.min(99, Math.max(0, pct));
}

export type BarTone = 'success' | 'warning' | 'accent';
export const compressionTone = (pct: number): BarTone => (pct >= 50 ? 'success' : pct >= 25 ? 'warning' : 'accent');

const pos = (v: number | undefined | null): number => (typeof v === 'number' && Number.isFinite(v) && v > 0 ? v : 0);

export const hasBillingFigures = (m: Partial<Message>): boolean =>
  pos(m.customerCharge) > 0 || pos(m.grossSavings) > 0 || pos(m.tamrikProfit) > 0 || pos(m.listpriceUsd) > 0;

// The savings of an answer without billing figures (direct answers with both costs).
export const directSavings = (m: Partial<Message>): number =>
  Math.max(0, (m.costWithoutCorvina ?? 0) - (m.costWithCorvina ?? 0));

export const debitedAfterBonus = (charge: number | undefined, bonus: number | undefined): number =>
  Math.max(0, (charge ?? 0) - (bonus ?? 0));

export interface CostEstimate {
  without: number;
  withProxy: number;
}

const tokensOf = (text: string): number => Math.ceil(text.length / 4);

// The estimate for an answer on the direct route; null when there is nothing to show.
export function estimateCost(
  messages: readonly Message[],
  id: string,
  model: { inputPricePer1k: number; outputPricePer1k: number } | undefined,
  ratio: number,
): CostEstimate | null {
  if (!model) return null;
  const at = messages.findIndex((m) => m.id === id);
  if (at < 0 || messages[at].role !== 'assistant') return null;
  let prompt: Message | undefined;
  for (let i = at - 1; i >= 0; i -= 1) {
    if (messages[i].role === 'user') {
      prompt = messages[i];
      break;
    }
  }
  if (!prompt) return null;
  const input = pos(tokensOf(prompt.content));
  const output = pos(tokensOf(messages[at].content));
  if (input === 0 && output === 0) return null;
  const inPrice = pos(model.inputPricePer1k);
  const outPrice = pos(model.outputPricePer1k);
  const r = Math.min(0.99, pos(ratio));
  const without = (input * inPrice) / 1000 + (output * outPrice) / 1000;
  const withProxy = (input * (1 - r) * inPrice) / 1000 + (output * outPrice) / 1000;
  if (without <= 0 && withProxy <= 0) return null;
  return { without, withProxy };
}

export interface ModeInfo {
  labelKey: string;
  bodyKey: string | null;
  extra: string;
  tone: 'accent' | 'success' | 'muted' | 'warning';
}

export function modeNotice(
  m: Pick<Message, 'mode' | 'firstTurn' | 'balanceEstimated' | 'billingDegradedReason'>,
): ModeInfo | null {
  const mode = m.firstTurn === true ? 'first-turn' : (m.mode ?? 'normal');
  if (m.balanceEstimated === true) {
    return { labelKey: 'corvinaMode.balanceEstimatedLabel', bodyKey: null, extra: '', tone: 'warning' };
  }
  switch (mode) {
    case 'first-turn':
      return {
        labelKey: 'corvinaMode.firstTurnBadge',
        bodyKey: 'corvinaMode.firstTurnBody',
        extra: '',
        tone: 'accent',
      };
    case 'passive':
      return { labelKey: 'corvinaMode.passiveBadge', bodyKey: 'corvinaMode.passiveBody', extra: '', tone: 'success' };
    case 'passthrough':
      return {
        labelKey: 'corvinaMode.passthroughBadge',
        bodyKey: 'corvinaMode.passthroughBody',
        extra: '',
        tone: 'muted',
      };
    case 'degraded':
      return {
        labelKey: 'corvinaMode.degradedBadge',
        bodyKey: 'corvinaMode.degradedBody',
        extra: (m.billingDegradedReason ?? '').trim(),
        tone: 'warning',
      };
    default:
      return null;
  }
}

export interface TrustLevel {
  colour: string;
  levelKey: string;
}

export function trustLevel(confidence: number): TrustLevel {
  if (confidence >= 90) return { colour: '#3fb950', levelKey: 'qvs.verified' };
  if (confidence >= 70) return { colour: '#00b4d8', levelKey: 'qvs.high' };
  if (confidence >= 40) return { colour: '#d29922', levelKey: 'qvs.medium' };
  return { colour: '#f85149', levelKey: 'qvs.low' };
}

const PROVIDER_PREFIXES: [RegExp, string][] = [
  [/^claude-/i, 'anthropic'],
  [/^(gpt-|o1|o3)/i, 'openai'],
  [/^gemini-/i, 'google'],
  [/^(mistral-|mixtral-)/i, 'mistral'],
  [/^grok-/i, 'xai'],
  [/^deepseek-/i, 'deepseek'],
  [/^llama/i, 'meta'],
];

const PROVIDER_NAMES: Record<string, string> = {
  anthropic: 'Anthropic',
  openai: 'OpenAI',
  google: 'Google',
  mistral: 'Mistral',
  xai: 'xAI',
  deepseek: 'DeepSeek',
  meta: 'Meta',
};

export function providerDisplayName(id: string): string {
  let provider: string;
  let model = id;
  const slash = id.indexOf('/');
  if (slash >= 0) {
    provider = id.slice(0, slash);
    model = id.slice(slash + 1);
  } else {
    provider = PROVIDER_PREFIXES.find(([re]) => re.test(id))?.[1] ?? '';
  }
  const providerName = provider === '' ? '' : (PROVIDER_NAMES[provider.toLowerCase()] ?? provider);
  const modelName = model
    .replace(/^claude-/i, 'Claude ')
    .replace(/^gpt-/i, 'GPT-')
    .replace(/^gemini-/i, 'Gemini ')
    .replace(
      /-(opus|sonnet|haiku|flash|pro|nano|turbo|mini|large|small)/gi,
      (_m, word: string) => ` ${word.charAt(0).toUpperCase()}${word.slice(1)}`,
    );
  if (providerName !== '' && modelName !== '') return `${providerName} / ${modelName}`;
  return modelName !== '' ? modelName : providerName;
}

// The alignment summary. A check that did not run is never shown as passed: an unknown or missing
// verdict reads "not evaluated".
export type Verdict = 'passed' | 'flagged' | 'failed' | 'neutral';

export function alignmentSummary(q: { compliance?: unknown; alignment?: unknown; sourceCount: number }): {
  key: string;
  verdict: Verdict;
} {
  if (q.compliance === 'ok') return { key: 'qvs.complianceOk', verdict: 'passed' };
  if (q.compliance === 'failed') return { key: 'qvs.complianceFailed', verdict: 'failed' };
  if (q.compliance === 'not_applicable') return { key: 'qvs.complianceNotApplicable', verdict: 'neutral' };
  if (q.alignment === 'failed' && q.sourceCount === 0) return { key: 'qvs.notEvaluated', verdict: 'neutral' };
  if (q.alignment === 'passed' || q.alignment === 'flagged' || q.alignment === 'failed') {
    return { key: `qvs.${q.alignment}`, verdict: q.alignment };
  }
  return { key: 'qvs.notEvaluated', verdict: 'neutral' };
}

const CHECK_NAMES: Record<string, string> = {
  confabulation: 'qvs.confabulation',
  topic_drift: 'qvs.topicDrift',
  injection: 'qvs.injection',
  fact_integrity: 'qvs.factIntegrity',
};

export function checkName(name: string, t: (key: string) => string): string {
  return CHECK_NAMES[name] ? t(CHECK_NAMES[name]) : name.replace(/_/g, ' ');
}

// Only web addresses leave the program, and only to the system browser.
export function isWebAddress(url: unknown): url is string {
  if (typeof url !== 'string') return false;
  try {
    const parsed = new URL(url);
    return parsed.protocol === 'http:' || parsed.protocol === 'https:';
  } catch {
    return false;
  }
}
