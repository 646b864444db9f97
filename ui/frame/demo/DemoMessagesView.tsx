// Ready-made prompts that show compression, trust scoring, recall and Norwegian: filtered by category,
// previewed, copied and handed to the chat composer.
import { Check, Copy, MessageSquare } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { useTranslation } from '../../foundation/i18n';
import { useChatStore } from '../../foundation/chatStore';
import {
  collapsedPreview,
  DEMO_CATEGORIES,
  DEMO_MESSAGES,
  isLongText,
  tokenEstimate,
  type DemoCategory,
} from './demoMessages';
import { ScreenFrame } from '../../foundation/view/ScreenFrame';

const COPIED_MARK_MS = 1800;

const BADGE_TONE: Record<DemoCategory, string> = {
  short:
    'border-corvina-light-border text-corvina-light-muted dark:border-corvina-dark-border dark:text-corvina-dark-muted',
  business: 'border-corvina-accent/40 bg-corvina-accent/15 text-corvina-accent',
  long: 'border-corvina-success/40 bg-corvina-success/15 text-corvina-success',
  reasoning: 'border-corvina-warning/40 bg-corvina-warning/15 text-corvina-warning',
  recall: 'border-corvina-accent2/40 bg-corvina-accent2/15 text-corvina-accent2',
  norwegian: 'border-corvina-danger/40 bg-corvina-danger/15 text-corvina-danger',
};

export function TabButton({ active, onClick, label }: { active: boolean; onClick: () => void; label: string }) {
  return (
    <button
      type="button"
      aria-pressed={active}
      onClick={onClick}
      className={`rounded-full border px-3 py-1 text-xs ${
        active
          ? 'border-corvina-accent bg-corvina-accent text-white'
          : 'border-corvina-light-border hover:border-corvina-accent hover:text-corvina-accent dark:border-corvina-dark-border'
      }`}
    >
      {label}
    </button>
  );
}

export function DemoCategoryBadge({ category }: { category: DemoCategory }) {
  const { t } = useTranslation();
  return (
    <span className={`rounded-full border px-2 py-0.5 text-[10px] ${BADGE_TONE[category]}`}>
      {t(`demoMessages.categories.${category}`)}
    </span>
  );
}

export function DemoMessagesView() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const [filter, setFilter] = useState<DemoCategory | 'all'>('all');
  const [expanded, setExpanded] = useState<string | null>(null);
  const [copied, setCopied] = useState<string | null>(null);
  const copiedTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (copiedTimer.current) clearTimeout(copiedTimer.current);
    },
    [],
  );

  const visible = filter === 'all' ? DEMO_MESSAGES : DEMO_MESSAGES.filter((m) => m.category === filter);
  const numbers = new Intl.NumberFormat();

  const copy = async (id: string, text: string) => {
    try {
      await navigator.clipboard.writeText(text);
    } catch (error) {
      console.warn('[demoMessages] clipboard write failed:', error);
    }
    setCopied(id);
    if (copiedTimer.current) clearTimeout(copiedTimer.current);
    copiedTimer.current = setTimeout(() => setCopied((current) => (current === id ? null : current)), COPIED_MARK_MS);
    useChatStore.getState().setPendingSeedPrompt({ text, autoSend: false });
    navigate('/chat');
  };

  return (
    <ScreenFrame width="max-w-5xl" gap="gap-5">
      <header className="flex items-start justify-between gap-4">
        <div>
          <h1 className="text-2xl font-semibold">{t('demoMessages.title')}</h1>
          <p className="text-sm text-corvina-light-muted dark:text-corvina-dark-muted">{t('demoMessages.subtitle')}</p>
        </div>
        <button
          type="button"
          onClick={() => navigate('/chat')}
          className="flex shrink-0 items-center gap-1 rounded bg-corvina-accent px-3 py-1.5 text-sm font-medium text-white hover:bg-corvina-accent2"
        >
          <MessageSquare size={14} />
          {t('nav.chat')}
        </button>
      </header>
      <div className="flex flex-wrap gap-2">
        <TabButton active={filter === 'all'} onClick={() => setFilter('all')} label={t('demoMessages.filterAll')} />
        {DEMO_CATEGORIES.map((category) => (
          <TabButton
            key={category}
            active={filter === category}
            onClick={() => setFilter(category)}
            label={t(`demoMessages.categories.${category}`)}
          />
        ))}
      </div>
      <div className="grid grid-cols-1 gap-3 md:grid-cols-2">
        {visible.map((message, index) => {
          const label = t(`demoMessages.${message.id}.label`);
          const text = t(`demoMessages.${message.id}.text`);
          const long = isLongText(text);
          const open = expanded === message.id;
          const isCopied = copied === message.id;
          return (
            <article
              key={message.id}
              data-testid="demo-card"
              data-id={message.id}
              className={`flex flex-col gap-2 rounded-lg border p-3 ${
                isCopied
                  ? 'border-corvina-success bg-corvina-success/10'
                  : 'border-corvina-light-border dark:border-corvina-dark-border'
              }`}
            >
              <div className="flex items-center gap-2">
                <span className="font-mono text-xs text-corvina-light-muted dark:text-corvina-dark-muted">
                  #{String(index + 1).padStart(2, '0')}
                </span>
                <DemoCategoryBadge category={message.category} />
                <span className="min-w-0 flex-1 truncate text-sm font-medium">{label}</span>
                <button
                  type="button"
                  title={t('demoMessages.copyAction')}
                  onClick={() => void copy(message.id, text)}
                  className="flex items-center gap-1 rounded border border-corvina-light-border px-2 py-0.5 text-xs hover:border-corvina-accent dark:border-corvina-dark-border"
                >
                  {isCopied ? <Check size={12} /> : <Copy size={12} />}
                  {isCopied ? t('demoMessages.copiedToast') : t('demoMessages.copyAction')}
                </button>
              </div>
              <p className="whitespace-pre-wrap break-words text-sm" data-testid="demo-preview">
                {long && !open ? collapsedPreview(text) : text}
              </p>
              <div className="flex items-center justify-between text-[11px] text-corvina-light-muted dark:text-corvina-dark-muted">
                <span data-testid="demo-foot">
                  ~{numbers.format(tokenEstimate(text))} {t('knowledge.tokensSuffix')} · {numbers.format(text.length)}{' '}
                  chars
                </span>
                {long && (
                  <button
                    type="button"
                    className="text-corvina-accent hover:underline"
                    onClick={() => setExpanded(open ? null : message.id)}
                  >
                    {open ? t('demoMessages.previewLess') : t('demoMessages.previewMore')}
                  </button>
                )}
              </div>
            </article>
          );
        })}
      </div>
    </ScreenFrame>
  );
}
