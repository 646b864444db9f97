// The chat screen: conversation column, money-route banners, account and model bars, the messages,
// the memory chart, the composer with its attachments and the compression-budget slider.
import { AlertTriangle, X } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type DragEvent } from 'react';
import { useNavigate } from 'react-router';
import { useTranslation } from '../foundation/i18n';
import { useBillingSettings } from '../billing';
// The chat draws these few views of other subsystems: each comes from its own module, so the chat's
// chunk does not pull in the screens those subsystems list beside them.
import { BalanceChip } from '../billing/BalanceChip';
import { ModelPicker } from '../models/views/ModelPicker';
import { PriceMultiplierBar } from '../models/views/PriceMultiplierBar';
import { useSettingsStore } from '../foundation/settingsStore';
import { captureFiles } from './attachments';
import { lowBalanceLevel, lowBalanceShown, shouldRearm } from './chatCommands';
import { CommandMenu } from './CommandMenu';
import { useChatStore } from '../foundation/chatStore';
import { ChatSidebar, SavingsBox } from './ChatSidebar';
import type { ChatAttachment } from './composer';
import { InputBar } from './InputBar';
import { MemoryChartBody } from './MemoryChart';
import { MessageList } from './MessageList';
import { loadTypesetter } from './tex';

export function BudgetSlider() {
  const { t } = useTranslation();
  const level = useChatStore((s) => s.budgetLevel);
  const setLevel = useChatStore((s) => s.setBudgetLevel);
  const describe = t(`chat.budgetLevel${level}`);
  return (
    <div className="flex items-center gap-2 px-4 pb-2 text-xs" title={describe}>
      <span>{t('chat.budgetSaving')}</span>
      <input
        type="range"
        min={1}
        max={5}
        step={1}
        value={level}
        aria-label={`${t('chat.budgetSaving')} — ${t('chat.budgetPerformance')}`}
        aria-valuetext={describe}
        onChange={(e) => setLevel(Math.round(Number(e.target.value)))}
        className="flex-1 accent-corvina-accent"
      />
      <span>{t('chat.budgetPerformance')}</span>
      <span className="w-3 font-mono">{level}</span>
    </div>
  );
}

export function LowBalanceBanner() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const balance = useSettingsStore((s) => s.creditBalance);
  const balanceKnown = useSettingsStore((s) => s.creditBalanceKnown);
  const apiMode = useSettingsStore((s) => s.apiMode);
  const useProxy = useSettingsStore((s) => s.useProxy);
  const { lowBalanceWarnUsd: warn, lowBalanceCriticalUsd: critical } = useBillingSettings();
  const [dismissedAt, setDismissedAt] = useState<number | null>(null);
  const [dismissed, setDismissed] = useState(false);
  // Re-armed while rendering the new balance, so the banner never flashes a stale state.
  if (dismissed && shouldRearm(balance, dismissedAt, warn)) {
    setDismissed(false);
    setDismissedAt(null);
  }
  if (!lowBalanceShown({ dismissed, apiMode, useProxy, warn, balance, balanceKnown })) return null;
  const level = lowBalanceLevel(balance, critical);
  const danger = level !== 'low';
  return (
    <div
      role="alert"
      className={`flex items-center gap-3 border-b px-4 py-2 text-sm ${
        danger ? 'border-corvina-danger bg-corvina-danger/10' : 'border-corvina-warning bg-corvina-warning/10'
      }`}
    >
      <AlertTriangle size={16} className={danger ? 'text-corvina-danger' : 'text-corvina-warning'} />
      <span className="flex-1">{t(`lowBalance.${level}`)}</span>
      <button type="button" className="rounded-md border px-2 py-1 text-xs" onClick={() => navigate('/credit-balance')}>
        {t('lowBalance.buy')}
      </button>
      {/* The provider-key settings live on the billing tab of the settings screen. */}
      <button
        type="button"
        className="rounded-md border px-2 py-1 text-xs"
        onClick={() => navigate('/settings?tab=billing')}
      >
        {t('lowBalance.switch')}
      </button>
      <button
        type="button"
        aria-label={t('lowBalance.dismiss')}
        onClick={() => {
          setDismissedAt(balance);
          setDismissed(true);
        }}
      >
        <X size={14} />
      </button>
    </div>
  );
}

export function DirectModeNotice() {
  const { t } = useTranslation();
  const apiMode = useSettingsStore((s) => s.apiMode);
  const useProxy = useSettingsStore((s) => s.useProxy);
  const setUseProxy = useSettingsStore((s) => s.setUseProxy);
  if (apiMode !== 'own-key' || useProxy) return null;
  return (
    <div className="flex items-center gap-3 border-b border-corvina-accent bg-corvina-accent/10 px-4 py-2 text-sm">
      <span className="flex-1">{t('chat.directModeNotice')}</span>
      <button
        type="button"
        className="rounded-md bg-corvina-accent px-2 py-1 text-xs text-white"
        onClick={() => setUseProxy(true)}
      >
        {t('chat.directModeSwitchCta')}
      </button>
    </div>
  );
}

export function MemoryChart() {
  const points = useChatStore((s) => s.memoryPoints);
  if (points.length < 2) return null;
  const mean = points.reduce((sum, p) => sum + p.memory, 0) / points.length;
  if (!Number.isFinite(mean)) return null;
  return <MemoryChartBody points={points} mean={mean} />;
}

export function ChatView() {
  const { t } = useTranslation();
  const [attachedFiles, setAttachedFiles] = useState<ChatAttachment[]>([]);
  const [dragDepth, setDragDepth] = useState(0);
  const [overlay, setOverlay] = useState(false);
  const prefixRef = useRef<((prefix: string) => void) | null>(null);

  const onAttachFiles = useCallback(
    async (files: File[]) => {
      if (files.length === 0) return;
      const batch = await captureFiles(files, t('chat.fileAttached'));
      setAttachedFiles((list) => [...list, ...batch]);
    },
    [t],
  );
  const onAttachContent = useCallback((batch: ChatAttachment[]) => {
    if (batch.length > 0) setAttachedFiles((list) => [...list, ...batch]);
  }, []);

  // The typesetter is sent for once the screen has been drawn (see tex.ts).
  useEffect(() => {
    let timer = 0;
    const frame = requestAnimationFrame(() => {
      timer = window.setTimeout(() => void loadTypesetter(), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, []);

  const hasFiles = (e: DragEvent) => Array.from(e.dataTransfer?.types ?? []).includes('Files');
  const stop = (e: DragEvent) => {
    e.preventDefault();
    e.stopPropagation();
  };

  return (
    <div className="flex h-full min-h-0" data-testid="chat-view">
      <ChatSidebar />
      <div
        className="relative flex min-w-0 flex-1 flex-col"
        onDragEnter={(e) => {
          stop(e);
          setDragDepth((d) => d + 1);
          if (hasFiles(e)) setOverlay(true);
        }}
        onDragOver={stop}
        onDragLeave={(e) => {
          stop(e);
          const next = Math.max(0, dragDepth - 1);
          setDragDepth(next);
          if (next === 0) setOverlay(false);
        }}
        // The composer takes its own drops and stops them, so the overlay is cleared on the way down.
        onDropCapture={() => {
          setDragDepth(0);
          setOverlay(false);
        }}
        onDrop={(e) => {
          stop(e);
          const files = Array.from(e.dataTransfer?.files ?? []);
          void onAttachFiles(files);
        }}
      >
        {overlay && (
          <div className="pointer-events-none absolute inset-0 z-40 flex items-center justify-center border-2 border-dashed border-corvina-accent bg-corvina-accent/10 text-lg font-medium">
            {t('chat.dropFilesHere')}
          </div>
        )}
        <DirectModeNotice />
        <LowBalanceBanner />
        <div className="flex items-center justify-between gap-2 border-b border-corvina-light-border px-4 py-1.5 dark:border-corvina-dark-border">
          <BalanceChip />
          <PriceMultiplierBar />
        </div>
        <div className="flex items-center justify-between gap-2 border-b border-corvina-light-border px-4 py-1.5 dark:border-corvina-dark-border">
          <ModelPicker />
          <SavingsBox />
        </div>
        <MessageList />
        <MemoryChart />
        <div className="flex items-end gap-1 pl-3">
          <div className="pb-3">
            <CommandMenu onSelect={(prefix) => prefixRef.current?.(prefix)} />
          </div>
          <div className="min-w-0 flex-1">
            <InputBar
              attachedFiles={attachedFiles}
              onAttachFiles={(files) => void onAttachFiles(files)}
              onAttachContent={onAttachContent}
              onRemoveAttachedFile={(index) => setAttachedFiles((list) => list.filter((_, i) => i !== index))}
              onClearAttachedFiles={() => setAttachedFiles([])}
              prefixRef={prefixRef}
            />
          </div>
        </div>
        <BudgetSlider />
      </div>
    </div>
  );
}
