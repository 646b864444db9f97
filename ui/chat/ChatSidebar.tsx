// The conversation column of the chat screen and the environmental savings box of its model bar.
import { AlertTriangle, MessageSquare, Plus, X, Zap } from 'lucide-react';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useCurrencyFormatter } from '../foundation/currency';
import { useTranslation } from '../foundation/i18n';
import { getBillingSummary, getDashboardSnapshot, type EnvironmentFigures } from '../insight';
import { useManualRefresh, useRefreshCadence } from '../foundation/refreshCadence';
import { useSettingsStore } from '../foundation/settingsStore';
import { useChatStore, type Conversation } from '../foundation/chatStore';
import { useWindowedRows } from '../foundation/view/useWindowedRows';
import { exportConversation } from './conversationExport';
import { groupConversations, quickChatTitle, type DayGroup } from './sidebarLogic';
import { errorText } from '../foundation/errorText';

export const RELOAD_AFTER_MESSAGES_MS = 1_200;

// Reloads once on showing, on the refresh cadence, and once 1.2 s after a burst of message changes.
function useFigureReloads(reload: () => void): void {
  const cadence = useSettingsStore((s) => s.syncFrequency);
  const count = useChatStore((s) => s.messages.length);
  useEffect(() => reload(), [reload]);
  useRefreshCadence(cadence, reload);
  const lastCount = useRef(count);
  useEffect(() => {
    if (count === lastCount.current) return;
    lastCount.current = count;
    if (count <= 0) return;
    const timer = setTimeout(reload, RELOAD_AFTER_MESSAGES_MS);
    return () => clearTimeout(timer);
  }, [count, reload]);
}

const GROUP_KEYS: Record<DayGroup, string> = {
  today: 'sidebar.today',
  yesterday: 'sidebar.yesterday',
  older: 'sidebar.older',
};

// The sidebar's rows in order: each non-empty group's heading, then its conversations.
type SidebarLine =
  { kind: 'head'; key: string; group: DayGroup } | { kind: 'row' | 'end'; key: string; conversation: Conversation };

// Heights until one row of the kind has been drawn and measured.
const LINE_HEIGHTS: Record<SidebarLine['kind'], number> = { head: 16, row: 28, end: 36 };

function sidebarLines(groups: Record<DayGroup, Conversation[]>): SidebarLine[] {
  const lines: SidebarLine[] = [];
  for (const group of ['today', 'yesterday', 'older'] as const) {
    const members = groups[group];
    if (members.length === 0) continue;
    lines.push({ kind: 'head', key: `group:${group}`, group });
    members.forEach((conversation, i) =>
      lines.push({ kind: i === members.length - 1 ? 'end' : 'row', key: conversation.id, conversation }),
    );
  }
  return lines;
}

export function ChatSidebar() {
  const { t } = useTranslation();
  const money = useCurrencyFormatter();
  const conversations = useChatStore((s) => s.conversations);
  const activeId = useChatStore((s) => s.activeConversationId);
  const notice = useChatStore((s) => s.notice);
  const [tokens, setTokens] = useState(0);
  const [saved, setSaved] = useState(0);
  const [menu, setMenu] = useState<{ x: number; y: number; id: string } | null>(null);
  const [editing, setEditing] = useState<string | null>(null);
  const [draft, setDraft] = useState('');
  const menuRef = useRef<HTMLDivElement>(null);

  const reload = useCallback(() => {
    getBillingSummary().then(
      (overview) => {
        setTokens(overview.total.tokensUsed);
        setSaved(overview.total.customerSavingsUsd);
      },
      () => {},
    );
  }, []);
  useFigureReloads(reload);

  useEffect(() => {
    if (!menu) return;
    const close = (e: MouseEvent) => {
      if (!menuRef.current?.contains(e.target as Node)) setMenu(null);
    };
    document.addEventListener('mousedown', close);
    return () => document.removeEventListener('mousedown', close);
  }, [menu]);

  const newConversation = () => {
    const store = useChatStore.getState();
    const id = crypto.randomUUID();
    const now = new Date().toISOString();
    store.addConversation({ id, title: t('sidebar.newChat'), createdAt: now, updatedAt: now, autoTitled: true });
    store.setActiveConversation(id, { skipLoad: true });
    store.setMessages([]);
  };

  const finishRename = (id: string, commit: boolean) => {
    const text = draft.trim();
    setEditing(null);
    if (commit && text !== '') useChatStore.getState().renameConversation(id, text);
  };

  const runExport = (id: string) => {
    setMenu(null);
    exportConversation(id).catch((error: unknown) => {
      console.warn('[ChatSidebar] export failed:', error);
      window.alert(`${t('common.errorPrefix')}${errorText(error)}`);
    });
  };

  const lines = sidebarLines(groupConversations(conversations, new Date()));
  const { listRef, parts } = useWindowedRows({
    count: lines.length,
    keyOf: (i) => lines[i].key,
    kindOf: (i) => lines[i].kind,
    estimate: (kind) => LINE_HEIGHTS[kind as SidebarLine['kind']],
    keep: editing === null ? [] : [editing],
  });

  // A heading or a conversation; the last of a group keeps the space that ends the group.
  const drawRow = (line: SidebarLine) => {
    if (line.kind === 'head')
      return (
        <div key={line.key} data-row-key={line.key}>
          <h3 className="px-2 text-xs uppercase text-corvina-light-muted dark:text-corvina-dark-muted">
            {t(GROUP_KEYS[line.group])}
          </h3>
        </div>
      );
    const c = line.conversation;
    const { quick, shown } = quickChatTitle(c.title);
    return (
      <div key={line.key} data-row-key={line.key} className={line.kind === 'end' ? 'pb-2' : undefined}>
        {editing === c.id ? (
          <input
            autoFocus
            aria-label={t('chat.rename')}
            value={draft}
            onChange={(e) => setDraft(e.target.value)}
            onBlur={() => finishRename(c.id, true)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') finishRename(c.id, true);
              else if (e.key === 'Escape') finishRename(c.id, false);
            }}
            className="w-full rounded border px-2 py-1"
          />
        ) : (
          <button
            type="button"
            aria-current={c.id === activeId ? 'true' : undefined}
            onClick={() => useChatStore.getState().setActiveConversation(c.id)}
            onContextMenu={(e) => {
              e.preventDefault();
              setMenu({ x: e.clientX, y: e.clientY, id: c.id });
            }}
            className={`flex w-full items-center gap-1.5 rounded px-2 py-1 text-left ${
              c.id === activeId ? 'bg-corvina-accent/15 font-medium' : 'hover:bg-corvina-accent/5'
            }`}
          >
            {quick ? <Zap size={12} className="shrink-0" /> : <MessageSquare size={12} className="shrink-0" />}
            <span className="truncate">{shown}</span>
          </button>
        )}
      </div>
    );
  };

  return (
    <aside
      className="flex w-60 shrink-0 flex-col border-r border-corvina-light-border bg-corvina-light-surface dark:border-corvina-dark-border dark:bg-corvina-dark-surface"
      data-testid="chat-sidebar"
    >
      <div className="p-3">
        <h2 className="mb-2 text-sm font-semibold">{t('chat.chatSidebarTitle')}</h2>
        <button
          type="button"
          onClick={newConversation}
          className="flex w-full items-center gap-1 rounded-md bg-corvina-accent px-2 py-1 text-sm text-white"
        >
          <Plus size={14} />
          {t('sidebar.newChat')}
        </button>
      </div>
      {notice?.kind === 'deleteFailed' && (
        <div
          role="alert"
          className="mx-2 mb-2 flex items-start gap-1.5 rounded-md border border-corvina-danger/40 bg-corvina-danger/10 px-2 py-1.5 text-xs text-corvina-danger"
        >
          <AlertTriangle size={14} className="mt-px shrink-0" />
          <span className="min-w-0 flex-1 break-words">{t('chat.deleteFailed').replace('${title}', notice.title)}</span>
          <button
            type="button"
            aria-label={t('common.close')}
            onClick={() => useChatStore.getState().dismissNotice()}
            className="shrink-0"
          >
            <X size={14} />
          </button>
        </div>
      )}
      <nav className="min-h-0 flex-1 overflow-y-auto px-2 text-sm">
        {conversations.length === 0 && (
          <p className="px-2 text-corvina-light-muted dark:text-corvina-dark-muted">{t('chat.noConversations')}</p>
        )}
        <div ref={listRef}>
          {parts.map((part) =>
            'gap' in part ? <div key={part.key} style={{ height: part.gap }} aria-hidden /> : drawRow(lines[part.row]),
          )}
        </div>
      </nav>
      <footer className="border-t border-corvina-light-border p-3 text-xs dark:border-corvina-dark-border">
        <div className="text-corvina-light-muted dark:text-corvina-dark-muted">{t('chat.totalSaved')}</div>
        <div>
          +{tokens.toLocaleString()} {t('common.tokens')}
        </div>
        <div>
          {money.formatCostPrecise(saved)} {t('chat.costSaved')}
        </div>
      </footer>
      {menu && (
        <div
          ref={menuRef}
          role="menu"
          style={{ left: menu.x, top: menu.y }}
          className="fixed z-50 min-w-32 rounded-md border border-corvina-light-border bg-corvina-light-bg py-1 text-sm shadow-lg dark:border-corvina-dark-border dark:bg-corvina-dark-surface"
        >
          <button
            type="button"
            role="menuitem"
            className="block w-full px-3 py-1 text-left hover:bg-corvina-accent/10"
            onClick={() => {
              const c = conversations.find((x) => x.id === menu.id);
              setMenu(null);
              setDraft(c?.title ?? '');
              setEditing(menu.id);
            }}
          >
            {t('chat.rename')}
          </button>
          <button
            type="button"
            role="menuitem"
            className="block w-full px-3 py-1 text-left hover:bg-corvina-accent/10"
            onClick={() => runExport(menu.id)}
          >
            {t('chat.export')}
          </button>
          <hr className="my-1 border-corvina-light-border dark:border-corvina-dark-border" />
          <button
            type="button"
            role="menuitem"
            className="block w-full px-3 py-1 text-left text-corvina-danger hover:bg-corvina-danger/10"
            onClick={() => {
              setMenu(null);
              useChatStore.getState().deleteConversation(menu.id);
            }}
          >
            {t('chat.delete')}
          </button>
        </div>
      )}
    </aside>
  );
}

const FIGURES: { key: keyof EnvironmentFigures; label: string; unit: string; scale: number; decimals: number }[] = [
  { key: 'energyKwh', label: 'chat.envEnergy', unit: 'chat.envKwh', scale: 1, decimals: 3 },
  { key: 'waterLiters', label: 'chat.envWater', unit: 'chat.envLiters', scale: 1, decimals: 3 },
  { key: 'co2Kg', label: 'chat.envCo2', unit: 'chat.envGrams', scale: 1000, decimals: 1 },
  { key: 'gpuHours', label: 'chat.envCpu', unit: 'chat.envSeconds', scale: 3600, decimals: 1 },
];

export function SavingsBox() {
  const { t } = useTranslation();
  const [known, setKnown] = useState(false);
  const [env, setEnv] = useState<EnvironmentFigures>({
    energyKwh: 0,
    co2Kg: 0,
    waterLiters: 0,
    gpuHours: 0,
    datacenterAreaM2: 0,
  });
  const reload = useCallback(() => {
    getDashboardSnapshot().then(
      (snapshot) => {
        setEnv(snapshot.environment);
        setKnown(snapshot.billing.total.tokensUsed > 0);
      },
      () => {},
    );
  }, []);
  useFigureReloads(reload);
  useManualRefresh(reload);
  const total = t('chat.totalSavedShort');
  return (
    <div className="flex items-center gap-3 text-xs" data-testid="savings-box">
      <span className="text-corvina-light-muted dark:text-corvina-dark-muted">{total}:</span>
      {FIGURES.map((f) => {
        const value = known ? ((env[f.key] ?? 0) * f.scale).toFixed(f.decimals) : '—';
        const label = t(f.label);
        const unit = t(f.unit);
        return (
          <span key={f.key} title={`${label}: ${value} ${unit} ${t('chat.envSaved')} (${total.toLowerCase()})`}>
            {label} {value} {unit}
          </span>
        );
      })}
    </div>
  );
}
