// The overlay both billing dialogs use: a dimmed, blurred backdrop that closes on a click, a centred
// panel, and a close button at the top right.
import { X } from 'lucide-react';
import type { ReactNode } from 'react';
import { useTranslation } from '../foundation/i18n';
import { Dialog } from '../foundation/view/Dialog';

export function DialogFrame(props: { labelledBy: string; onClose: () => void; children: ReactNode }) {
  const { t } = useTranslation();
  return (
    <Dialog
      backdropClassName="fixed inset-0 z-50 flex items-center justify-center bg-black/50 p-4 backdrop-blur-sm"
      className="relative w-full max-w-md rounded-xl border border-corvina-light-border bg-corvina-light-surface p-6 text-corvina-light-text shadow-xl dark:border-corvina-dark-border dark:bg-corvina-dark-surface dark:text-corvina-dark-text"
      onClose={props.onClose}
      labelledBy={props.labelledBy}
      modal
    >
      <button
        type="button"
        aria-label={t('common.close')}
        title={t('common.close')}
        className="absolute top-3 right-3 rounded p-1 text-corvina-light-muted hover:bg-black/5 dark:text-corvina-dark-muted dark:hover:bg-white/10"
        onClick={props.onClose}
      >
        <X size={16} />
      </button>
      {props.children}
    </Dialog>
  );
}
