// The chat sidebar's pure rules: day groups, the quick-chat mark, export file names and records.
import type { Conversation, Message } from '../foundation/chatStore';

export type DayGroup = 'today' | 'yesterday' | 'older';

const localDay = (d: Date): string => `${d.getFullYear()}-${d.getMonth()}-${d.getDate()}`;

export function groupConversations(
  conversations: readonly Conversation[],
  now: Date,
): Record<DayGroup, Conversation[]> {
  const today = localDay(now);
  const yesterday = localDay(new Date(now.getTime() - 24 * 3600 * 1000));
  const groups: Record<DayGroup, Conversation[]> = { today: [], yesterday: [], older: [] };
  for (const c of conversations) {
    const created = new Date(c.createdAt);
    const day = Number.isNaN(created.getTime()) ? '' : localDay(created);
    groups[day === today ? 'today' : day === yesterday ? 'yesterday' : 'older'].push(c);
  }
  return groups;
}

export function quickChatTitle(title: string): { quick: boolean; shown: string } {
  if (title.startsWith('⚡')) return { quick: true, shown: title.slice(1).replace(/^\s+/, '') };
  return { quick: false, shown: title };
}

export function exportFileName(title: string): string {
  return `${(title === '' ? 'conversation' : title).replace(/[^A-Za-z0-9]+/g, '-')}.json`;
}

export function exportText(conversation: Conversation, messages: readonly Message[], now: Date): string {
  return JSON.stringify({ conversation, messages, exportedAt: now.toISOString() }, null, 2);
}
