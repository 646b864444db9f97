// The prompt prefixes offered by the composer's and the quick chat's command menu.
export interface ChatCommand {
  id: string;
  labelKey: string;
  descKey: string;
  prefix: string;
}

const row = (id: string, prefix: string, described = true): ChatCommand => {
  const camel = id.replace(/(^|-)([a-z])/g, (_m, _d, c: string) => c.toUpperCase());
  return { id, labelKey: `chat.cmd${camel}`, descKey: described ? `chat.cmd${camel}Desc` : '', prefix };
};

export const CHAT_COMMANDS: readonly ChatCommand[] = [
  row('brief', 'Answer briefly in 1-2 sentences: '),
  row('detailed', 'Give a thorough, detailed explanation: '),
  row('bullets', 'Answer in bullet points: '),
  row('code', 'Give only the code, no explanation: '),
  row('explain', 'Explain this simply for a beginner: '),
  row('translate-en', 'Translate the following to English: ', false),
  row('translate-nb', 'Translate the following to Norwegian: ', false),
  row('summarize', 'Summarize the key points: '),
  row('fix-grammar', 'Fix the grammar and spelling in this text, return only the corrected version: '),
];

export type BalanceLevel = 'low' | 'critical' | 'empty';

export function lowBalanceLevel(balance: number, critical: number | null): BalanceLevel {
  if (balance <= 0) return 'empty';
  if (critical !== null && balance < critical) return 'critical';
  return 'low';
}

export function lowBalanceShown(s: {
  dismissed: boolean;
  apiMode: string;
  useProxy: boolean;
  warn: number | null;
  balance: number;
  // Whether the account's balance has arrived: an unknown balance is not a low one.
  balanceKnown: boolean;
}): boolean {
  const paidFromCredits = s.apiMode === 'corvina-credits' || (s.apiMode === 'own-key' && s.useProxy);
  return !s.dismissed && s.balanceKnown && paidFromCredits && s.warn !== null && s.balance <= s.warn;
}

// A dismissed banner is armed again once the balance has more than doubled and left the warn zone.
export function shouldRearm(balance: number, dismissedAt: number | null, warn: number | null): boolean {
  return warn !== null && dismissedAt !== null && balance > 2 * dismissedAt && balance > warn;
}
