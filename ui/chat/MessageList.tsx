// The open conversation: one bubble per message, following the end while the user is near it.
import { memo, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useTranslation } from '../foundation/i18n';
import { useSettingsStore } from '../foundation/settingsStore';
import { stripKestrelTags, useChatStore, type Message } from './chatStore';
import { MarkdownView } from './MarkdownView';
import {
  CompressionBar,
  CostComparison,
  ModelRoutingLine,
  ModeNotice,
  RecallPanel,
  SavingsBreakdown,
} from './MessagePanels';
import { QvsBadge } from './QvsPanel';

export const NEAR_BOTTOM_PX = 120;

export function formatElapsed(seconds: number): string | null {
  if (seconds < 5) return null;
  if (seconds < 60) return `${seconds}s`;
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

export function GeneratingIndicator() {
  const { t } = useTranslation();
  const [started] = useState(() => Date.now());
  const [seconds, setSeconds] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setSeconds(Math.floor((Date.now() - started) / 1000)), 1000);
    return () => clearInterval(timer);
  }, [started]);
  const elapsed = formatElapsed(seconds);
  return (
    <div className="flex items-center gap-2" role="status" aria-label={t('titleBar.generatingResponse')}>
      <span className="flex gap-1">
        {[0, 150, 300].map((delay) => (
          <span
            key={delay}
            className="h-2 w-2 animate-pulse rounded-full bg-corvina-accent"
            style={{ animationDelay: `${delay}ms` }}
          />
        ))}
      </span>
      {elapsed !== null && (
        <span className="text-xs text-corvina-light-muted dark:text-corvina-dark-muted">{elapsed}</span>
      )}
    </div>
  );
}

function DetailsArea({ message }: { message: Message }) {
  const qvs = message.qvsData;
  const confidence = qvs && typeof qvs.confidence === 'number' ? qvs.confidence : 0;
  return (
    <div className="mt-2 space-y-1.5" data-testid="message-details">
      {message.recallCount > 0 && message.firstTurn !== true && (
        <RecallPanel
          recallCount={message.recallCount}
          recallKeywords={message.recallKeywords}
          recallSources={message.recallSources}
          convId={message.convId}
        />
      )}
      <CompressionBar
        originalTokens={message.originalTokens}
        compressedTokens={message.compressedTokens}
        compressionRatio={message.compressionRatio}
      />
      <SavingsBreakdown
        customerCharge={message.customerCharge}
        bonusBurn={message.bonusBurn}
        grossSavings={message.grossSavings}
        customerSavings={message.customerSavings}
        tamrikProfit={message.tamrikProfit}
        customerType={message.customerType}
        balanceAfter={message.balanceAfter ?? undefined}
        tokensSaved={message.tokensSaved}
        tokensSavedCustomer={message.tokensSavedCustomer}
        tokensSavedTamrik={message.tokensSavedTamrik}
        listpriceUsd={message.listpriceUsd}
        tier={message.tier}
        enterpriseDiscountPctApplied={message.enterpriseDiscountPctApplied}
        costWithCorvina={message.costWithCorvina}
        costWithoutCorvina={message.costWithoutCorvina}
      />
      <CostComparison id={message.id} />
      <ModeNotice
        mode={message.mode}
        firstTurn={message.firstTurn}
        balanceEstimated={message.balanceEstimated}
        billingDegradedReason={message.billingDegradedReason}
      />
      <ModelRoutingLine modelUsed={message.modelUsed} routingReason={message.routingReason} />
      {confidence > 0 && (
        <QvsBadge
          qvsData={qvs}
          modelUsed={message.modelUsed}
          recallCount={message.recallCount}
          recallKeywords={message.recallKeywords}
        />
      )}
    </div>
  );
}

export const MessageBubble = memo(function MessageBubble({ message }: { message: Message }) {
  const { t } = useTranslation();
  const showSavingsBox = useSettingsStore((s) => s.showSavingsBox);
  const [open, setOpen] = useState(false);
  const isUser = message.role === 'user';
  const shown = isUser ? message.content : stripKestrelTags(message.content);
  return (
    <div
      className={`flex ${isUser ? 'justify-end' : 'justify-start'}`}
      data-message-id={message.id}
      data-role={message.role}
    >
      <div
        className={
          isUser
            ? 'max-w-[75%] rounded-lg bg-corvina-accent px-3 py-2 text-white'
            : 'max-w-[75%] rounded-lg border border-corvina-light-border bg-corvina-light-surface px-3 py-2 dark:border-corvina-dark-border dark:bg-corvina-dark-surface'
        }
      >
        {!isUser && shown === '' ? (
          <GeneratingIndicator />
        ) : (
          <div className="whitespace-pre-wrap break-words">
            <MarkdownView text={shown} />
          </div>
        )}
        {!isUser && showSavingsBox && (
          <>
            <button
              type="button"
              aria-expanded={open}
              onClick={() => setOpen((o) => !o)}
              className="mt-1 text-xs text-corvina-light-muted dark:text-corvina-dark-muted"
            >
              {t('chat.messageDetails')} {open ? '▴' : '▾'}
            </button>
            {open && <DetailsArea message={message} />}
          </>
        )}
      </div>
    </div>
  );
});

export function MessageList() {
  const messages = useChatStore((s) => s.messages);
  const scroller = useRef<HTMLDivElement>(null);
  const end = useRef<HTMLDivElement>(null);
  const lastCount = useRef(0);
  const pending = useRef<number | null>(null);

  useLayoutEffect(() => {
    if (pending.current !== null) {
      cancelAnimationFrame(pending.current);
      pending.current = null;
    }
    const grew = messages.length > lastCount.current;
    lastCount.current = messages.length;
    const box = scroller.current;
    if (!box) return;
    const below = box.scrollHeight - box.scrollTop - box.clientHeight;
    if (!grew && below >= NEAR_BOTTOM_PX) return;
    pending.current = requestAnimationFrame(() => {
      pending.current = null;
      end.current?.scrollIntoView?.({ behavior: grew ? 'smooth' : 'instant', block: 'end' });
    });
  }, [messages]);

  useEffect(
    () => () => {
      if (pending.current !== null) cancelAnimationFrame(pending.current);
    },
    [],
  );

  return (
    <div ref={scroller} className="min-h-0 flex-1 overflow-y-auto px-4 py-3" data-testid="message-list">
      <div className="space-y-3">
        {messages.map((message) => (
          <MessageBubble key={message.id} message={message} />
        ))}
      </div>
      <div ref={end} data-testid="message-list-end" />
    </div>
  );
}
