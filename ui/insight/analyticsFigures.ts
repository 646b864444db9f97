// The token analytics figures: the server's history where there is one, else estimates from the
// per-message metrics of the chat store.
import type { Conversation, Message } from '../foundation/data/rows';
import type { BillingHistory } from '../billing';

export type AnalyticsPeriod = '7d' | '30d' | 'all';

export const PERIOD_DAYS: Record<AnalyticsPeriod, number> = { '7d': 7, '30d': 30, all: 365 };
const DAY_MS = 86_400_000;

export interface MemoryPointLike {
  turn: number;
  compressionRatio?: number;
}

export function historyWindow(period: AnalyticsPeriod, now = Date.now()): { from: string; to: string } {
  return {
    from: new Date(now - PERIOD_DAYS[period] * DAY_MS).toISOString().slice(0, 10),
    to: new Date(now).toISOString().slice(0, 10),
  };
}

export function periodMessages(messages: Message[], period: AnalyticsPeriod, now = Date.now()): Message[] {
  if (period === 'all') return messages;
  const since = now - PERIOD_DAYS[period] * DAY_MS;
  return messages.filter((message) => Date.parse(message.ts) >= since);
}

const sum = (messages: Message[], pick: (m: Message) => number | undefined) =>
  messages.reduce((total, message) => total + (pick(message) ?? 0), 0);

export interface AnalyticsTotals {
  tokensSaved: number;
  grossSavingsUsd: number;
  totalSpentUsd: number;
  yourSavingsUsd: number;
  makerShareUsd: number;
  avgRecall: string;
}

export function analyticsTotals(history: BillingHistory | null, messages: Message[]): AnalyticsTotals {
  const s = history?.summary;
  let gross: number;
  if (s) gross = s.totalSavingsUsd;
  else {
    gross = sum(messages, (m) => m.grossSavings);
    if (!(gross > 0)) {
      gross = sum(
        messages.filter((m) => m.costWithoutCorvina !== undefined && m.costWithCorvina !== undefined),
        (m) => (m.costWithoutCorvina ?? 0) - (m.costWithCorvina ?? 0),
      );
    }
  }
  const answers = messages.filter((m) => m.role === 'assistant');
  return {
    tokensSaved: s && s.totalTokensSaved > 0 ? s.totalTokensSaved : sum(messages, (m) => m.tokensSaved),
    grossSavingsUsd: gross,
    totalSpentUsd: s ? s.totalSpentUsd : sum(messages, (m) => m.customerCharge),
    yourSavingsUsd:
      s && s.totalCustomerSavingsUsd > 0 ? s.totalCustomerSavingsUsd : sum(messages, (m) => m.customerSavings),
    makerShareUsd: s && s.totalTamrikProfitUsd > 0 ? s.totalTamrikProfitUsd : sum(messages, (m) => m.tamrikProfit),
    avgRecall: answers.length === 0 ? '0.0' : (sum(answers, (m) => m.recallCount) / answers.length).toFixed(1),
  };
}

// A ratio as a whole percentage: a fraction up to 1 is scaled, a larger value already is one.
export function ratioPercent(ratio: number): number {
  const pct = Math.round(ratio > 1 ? ratio : ratio * 100);
  return Math.min(99, Math.max(0, pct));
}

export function compressionPoints(
  messages: Message[],
  period: AnalyticsPeriod,
  memoryPoints: MemoryPointLike[],
): { turn: number; pct: number }[] {
  const rated = messages
    .filter((m) => m.role === 'assistant' && (m.compressionRatio ?? 0) > 0)
    .sort((a, b) => Date.parse(a.ts) - Date.parse(b.ts));
  if (rated.length > 0) return rated.map((m, i) => ({ turn: i + 1, pct: ratioPercent(m.compressionRatio ?? 0) }));
  if (period !== 'all' || memoryPoints.length === 0) return [];
  return [...memoryPoints]
    .sort((a, b) => a.turn - b.turn)
    .map((point, i) => ({ turn: i + 1, pct: ratioPercent(point.compressionRatio ?? 0) }));
}

export function topConversations(
  conversations: Conversation[],
  messages: Message[],
): { name: string; fullTitle: string; messages: number }[] {
  return conversations
    .map((conversation) => ({
      name: conversation.title.length > 18 ? `${conversation.title.slice(0, 16)}…` : conversation.title,
      fullTitle: conversation.title,
      messages: messages.filter((m) => m.convId === conversation.id).length,
    }))
    .sort((a, b) => b.messages - a.messages)
    .slice(0, 5);
}
