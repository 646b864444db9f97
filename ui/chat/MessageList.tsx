// The open conversation: one bubble per message, following the end while the user is near it.
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from '../foundation/i18n';
import { useSettingsStore } from '../foundation/settingsStore';
import { useChatStore, type Message } from '../foundation/chatStore';
import { TagStripper } from '../foundation/kestrelTags';
import { MarkdownView, PlainText } from './MarkdownView';
import { MESSAGE_BUDGET } from './renderBudget';
import {
  CompressionBar,
  CostComparison,
  ModelRoutingLine,
  ModeNotice,
  RecallPanel,
  SavingsBreakdown,
} from './MessagePanels';
import { QvsBadge } from './QvsPanel';
import { RetainedFlags, useRetainedFlag } from './retainedFlags';
import { followScroller, rowAt } from '../foundation/view/useWindowedRows';

export const NEAR_BOTTOM_PX = 120;
const FOLLOW_SETTLE_MS = 1_000;

// Characters of one line past which a bubble is as wide as it may be on any screen.
const FULL_WIDTH_LINE = 2_000;
export function hasLongLine(text: string): boolean {
  let start = 0;
  for (let end = text.indexOf('\n'); ; end = text.indexOf('\n', start)) {
    if ((end < 0 ? text.length : end) - start > FULL_WIDTH_LINE) return true;
    if (end < 0) return false;
    start = end + 1;
  }
}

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
  const [open, setOpen] = useRetainedFlag('details');
  const isUser = message.role === 'user';
  // The text is cleaned and parsed again only when it changed, not when the message's figures did; a
  // growing answer has only its new lines cleaned.
  const [stripper] = useState(() => new TagStripper());
  const shown = useMemo(
    () => (isUser ? message.content : stripper.strip(message.content)),
    [isUser, stripper, message.content],
  );
  // A bubble with a line this long is as wide as it may be anyway; saying so spares the web view from
  // measuring the whole text for the bubble's width each time it grows.
  const full = useMemo(() => hasLongLine(shown), [shown]);
  return (
    <div
      className={`flex ${isUser ? 'justify-end' : 'justify-start'}`}
      data-message-id={message.id}
      data-role={message.role}
    >
      <div
        className={`${
          isUser
            ? 'max-w-[75%] rounded-lg bg-corvina-accent px-3 py-2 text-white'
            : 'max-w-[75%] rounded-lg border border-corvina-light-border bg-corvina-light-surface px-3 py-2 dark:border-corvina-dark-border dark:bg-corvina-dark-surface'
        }${full ? ' w-[75%] min-w-0' : ''}`}
      >
        {!isUser && shown === '' ? (
          <GeneratingIndicator />
        ) : (
          <div className="whitespace-pre-wrap break-words">
            {shown.length > MESSAGE_BUDGET ? <PlainText text={shown} /> : <MarkdownView text={shown} />}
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

// Long conversations render only the messages near the visible area: building every bubble of a
// conversation with thousands of messages costs seconds, while the rest are stood in for by two spacers
// sized from measured (or, until first shown, estimated) heights.
export const WINDOW_FROM = 60;
const OVERSCAN_PX = 1200;
const GAP_PX = 12;
const LINE_PX = 24;
const CHAR_PX = 7.5;

// A height for a message that has not been shown yet: its lines at the bubble's width, its code blocks'
// frames and the padding. Measured heights replace it as soon as the message is shown.
export function estimateHeight(message: Message, listWidth: number): number {
  const perLine = Math.max(20, Math.floor((listWidth * 0.75 - 24) / CHAR_PX));
  let lines = 0;
  for (const line of message.content.split('\n')) lines += Math.max(1, Math.ceil(line.length / perLine));
  const fences = message.content.split('```').length - 1;
  const details = message.role === 'assistant' ? 20 : 0;
  return lines * LINE_PX + Math.floor(fences / 2) * 40 + 16 + details;
}

const estimates = new WeakMap<Message, { width: number; height: number }>();
function estimated(message: Message, width: number): number {
  const known = estimates.get(message);
  if (known && known.width === width) return known.height;
  const height = estimateHeight(message, width);
  estimates.set(message, { width, height });
  return height;
}

interface View {
  top: number;
  height: number;
  width: number;
}

function holdAnchor(box: HTMLElement, anchor: { current: { id: string; at: number } | null }) {
  const top = box.getBoundingClientRect().top;
  const rows = box.querySelectorAll<HTMLElement>('[data-row-id]');
  const seen = Array.from(rows).find((row) => row.getBoundingClientRect().bottom > top);
  anchor.current = seen ? { id: seen.dataset.rowId!, at: seen.offsetTop } : null;
}

export function MessageList() {
  const messages = useChatStore((s) => s.messages);
  const scroller = useRef<HTMLDivElement>(null);
  const end = useRef<HTMLDivElement>(null);
  const lastCount = useRef(0);
  const pending = useRef<number | null>(null);
  // When the list last set off for its end (a smooth scroll takes a moment to get there).
  const followedAt = useRef(-Infinity);
  // Measured row heights and the rows' toggles, kept across renders and changed in place.
  const [heights] = useState(() => new Map<string, number>());
  const [flags] = useState(() => new Map<string, boolean>());
  const [shownFirst, setShownFirst] = useState<string | undefined>(undefined);
  // A shown row and where it stood in the content, so that rows above it changing size do not move it.
  const anchor = useRef<{ id: string; at: number } | null>(null);
  // The messages of a conversation just opened, while the list keeps it at its end: rows that come into
  // the window and are measured change the height above, and the end stays where it is shown.
  const pinned = useRef<Message[] | null>(null);
  const [view, setShownView] = useState<View>({ top: 0, height: 800, width: 1000 });
  // The last view asked for, for the scroll handler to tell the list's own moves from the user's.
  const asked = useRef(view);
  const setView = (next: View) => {
    asked.current = next;
    setShownView(next);
  };
  const [measures, remeasured] = useState(0);

  const windowed = messages.length > WINDOW_FROM;
  // Row tops (and the total height at the end) from what is known of every row's height.
  let tops: number[] = [];
  if (windowed) {
    tops = new Array<number>(messages.length + 1);
    let y = 0;
    messages.forEach((m, i) => {
      tops[i] = y;
      y += heights.get(m.id) ?? estimated(m, view.width) + (i > 0 ? GAP_PX : 0);
    });
    tops[messages.length] = y;
  }
  // A newly opened conversation is shown from its end, where the scroll to the end would take it anyway.
  const opening = windowed && messages[0]?.id !== shownFirst;
  let first = 0;
  let last = messages.length;
  if (windowed) {
    const total = tops[messages.length];
    const top = opening ? Math.max(0, total - view.height) : view.top;
    first = rowAt(tops, Math.max(0, top - OVERSCAN_PX));
    last = Math.min(messages.length, rowAt(tops, top + view.height + OVERSCAN_PX) + 1);
  }

  useLayoutEffect(() => {
    const box = scroller.current;
    if (!box) return;
    const update = () => {
      const top = box.scrollTop;
      const height = box.clientHeight;
      const width = box.clientWidth;
      // The list's own moves (its placement at the end of an opened conversation) were taken already.
      const was = asked.current;
      if (was.top === top && was.height === height && was.width === width) return;
      if (was.top !== top) pinned.current = null;
      holdAnchor(box, anchor);
      setView({ top, height, width });
    };
    return followScroller(box, box, update);
  }, []);

  // Rows that just came into the window replace their estimates with their real heights; the row the
  // user is looking at keeps its place on screen while the rows above it change size.
  useLayoutEffect(() => {
    const box = scroller.current;
    const firstId = messages[0]?.id;
    if (firstId !== shownFirst) {
      if (shownFirst !== undefined) flags.clear();
      // The opened list has just been laid out and placed at its end; the next render windows from there.
      // eslint-disable-next-line react-hooks/set-state-in-effect
      setShownFirst(firstId);
    }
    if (!box || !windowed) return;
    let changed = false;
    const rows = box.querySelectorAll<HTMLElement>('[data-row-id]');
    rows.forEach((row) => {
      const id = row.dataset.rowId!;
      const h = row.offsetHeight;
      if (heights.get(id) !== h) {
        heights.set(id, h);
        changed = true;
      }
    });
    if (opening) pinned.current = messages;
    if (pinned.current === messages) {
      // Straight to where following the end puts the list (its end marker at the bottom edge), so that
      // nothing moves once it is shown.
      if (end.current?.scrollIntoView) end.current.scrollIntoView({ block: 'end', behavior: 'instant' });
      else box.scrollTop = box.scrollHeight;
    } else if (anchor.current) {
      const id = anchor.current.id;
      const held = Array.from(rows).find((row) => row.dataset.rowId === id);
      const drift = held ? held.offsetTop - anchor.current.at : 0;
      if (drift !== 0) box.scrollTop += drift;
    }
    const top = box.scrollTop;
    holdAnchor(box, anchor);
    if (changed) remeasured((n) => n + 1);
    if (opening || Math.abs(top - view.top) > 1) setView({ top, height: box.clientHeight, width: box.clientWidth });
  }, [messages, shownFirst, flags, heights, windowed, opening, first, last, view.top, view.width, measures]);

  useLayoutEffect(() => {
    if (pending.current !== null) {
      cancelAnimationFrame(pending.current);
      pending.current = null;
    }
    const grew = messages.length > lastCount.current;
    lastCount.current = messages.length;
    if (!scroller.current) return;
    // Measured in the next frame rather than at once: reading the content's height here would lay the
    // page out for every step of a streamed answer; in the frame it is laid out once for all of them.
    pending.current = requestAnimationFrame(() => {
      pending.current = null;
      const box = scroller.current;
      if (!box) return;
      const below = box.scrollHeight - box.scrollTop - box.clientHeight;
      if (!grew && below >= NEAR_BOTTOM_PX) return;
      followedAt.current = performance.now();
      end.current?.scrollIntoView?.({ behavior: grew ? 'smooth' : 'instant', block: 'end' });
    });
  }, [messages]);

  // The list loses height when something below it appears (the memory chart, once an answer reports
  // memory use): a list that was at its end, or on its way there, stays at its end.
  useLayoutEffect(() => {
    const box = scroller.current;
    if (!box || typeof ResizeObserver === 'undefined') return;
    let height = box.clientHeight;
    const resize = new ResizeObserver(() => {
      const before = height;
      height = box.clientHeight;
      if (height >= before) return;
      const below = box.scrollHeight - box.scrollTop - before;
      if (below < NEAR_BOTTOM_PX || performance.now() - followedAt.current < FOLLOW_SETTLE_MS)
        box.scrollTop = box.scrollHeight;
    });
    resize.observe(box);
    return () => resize.disconnect();
  }, []);

  useEffect(
    () => () => {
      if (pending.current !== null) cancelAnimationFrame(pending.current);
    },
    [],
  );

  const shown = windowed ? messages.slice(first, last) : messages;
  return (
    <div
      ref={scroller}
      className="min-h-0 flex-1 overflow-y-auto px-4 py-3 [overflow-anchor:none]"
      data-testid="message-list"
    >
      {windowed && <div style={{ height: tops[first] }} aria-hidden />}
      {shown.map((message, i) => (
        <div key={message.id} data-row-id={message.id} className={first + i > 0 ? 'pt-3' : undefined}>
          <RetainedFlags flags={flags} prefix={message.id}>
            <MessageBubble message={message} />
          </RetainedFlags>
        </div>
      ))}
      {windowed && <div style={{ height: tops[messages.length] - tops[last] }} aria-hidden />}
      <div ref={end} data-testid="message-list-end" />
    </div>
  );
}
