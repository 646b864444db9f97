// The prefix menu under the composer: picking a command puts its prefix in front of the text. Its own
// module, since the quick chat draws it too and must not load the chat screen to do so.
import { Terminal } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from '../foundation/i18n';
import { CHAT_COMMANDS } from './chatCommands';

export function CommandMenu({ onSelect, compact = false }: { onSelect: (prefix: string) => void; compact?: boolean }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const close = (e: MouseEvent) => {
      if (!root.current?.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', close);
    return () => document.removeEventListener('mousedown', close);
  }, [open]);
  return (
    <div ref={root} className="relative">
      <button
        type="button"
        title={t('chat.commands')}
        aria-label={t('chat.commands')}
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        className={`rounded-md border border-corvina-light-border dark:border-corvina-dark-border ${compact ? 'p-1' : 'p-2'}`}
      >
        <Terminal size={compact ? 12 : 16} />
      </button>
      {open && (
        <div
          role="menu"
          className="absolute bottom-full left-0 z-30 mb-1 w-72 rounded-md border border-corvina-light-border bg-corvina-light-bg py-1 shadow-lg dark:border-corvina-dark-border dark:bg-corvina-dark-surface"
        >
          <div className="px-3 py-1 text-xs font-semibold">{t('chat.commands')}</div>
          {CHAT_COMMANDS.map((c) => (
            <button
              key={c.id}
              type="button"
              role="menuitem"
              onClick={() => {
                setOpen(false);
                onSelect(c.prefix);
              }}
              className="block w-full px-3 py-1 text-left text-sm hover:bg-corvina-accent/10"
            >
              <span>{t(c.labelKey)}</span>
              {c.descKey !== '' && (
                <span className="block text-xs text-corvina-light-muted dark:text-corvina-dark-muted">
                  {t(c.descKey)}
                </span>
              )}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
