// The maker's pricing promise: the savings split 60/40, in a compact card or a full panel.
import { ShieldCheck, Sparkles } from 'lucide-react';
import { useTranslation } from '../foundation/i18n';

export function HonestSplitExplainer({
  variant = 'full',
  className = '',
}: {
  variant?: 'full' | 'compact';
  className?: string;
}) {
  const { t } = useTranslation();
  if (variant === 'compact') {
    return (
      <div className={`rounded-xl border border-corvina-success/40 bg-corvina-success/5 p-4 text-sm ${className}`}>
        <div className="mb-2 flex items-center gap-2">
          <ShieldCheck size={16} className="shrink-0 text-corvina-success" />
          <span className="font-semibold">{t('honestSplit.heading')}</span>
          <span className="ml-auto text-xs italic text-corvina-light-muted dark:text-corvina-dark-muted">
            {t('honestSplit.tagline')}
          </span>
        </div>
        <p className="mb-2">{t('honestSplit.body')}</p>
        <p className="mb-2 font-bold">
          {t('honestSplit.promise1')} {t('honestSplit.promise2')}
        </p>
        <p className="text-xs italic text-corvina-light-muted dark:text-corvina-dark-muted">
          {t('honestSplit.firstTurnNote')}
        </p>
      </div>
    );
  }
  return (
    <div
      className={`rounded-2xl border border-corvina-success/30 bg-gradient-to-br from-corvina-success/10 via-transparent to-corvina-accent/5 p-6 ${className}`}
    >
      <div className="mb-2 flex items-center gap-3">
        <ShieldCheck size={24} className="shrink-0 text-corvina-success" />
        <h3 className="text-lg font-semibold">{t('honestSplit.heading')}</h3>
      </div>
      <p className="mb-3 italic text-corvina-success">{t('honestSplit.tagline')}</p>
      <p className="mb-4 text-sm">{t('honestSplit.body')}</p>
      <div className="mb-4 flex flex-wrap gap-2">
        {[t('honestSplit.promise1'), t('honestSplit.promise2')].map((promise) => (
          <span
            key={promise}
            className="flex items-center gap-2 rounded-full bg-corvina-success/15 px-3 py-1 text-xs font-medium text-corvina-success"
          >
            <span className="h-1.5 w-1.5 rounded-full bg-corvina-success" />
            {promise}
          </span>
        ))}
      </div>
      <p className="mb-4 text-xs text-corvina-light-muted dark:text-corvina-dark-muted">
        {t('honestSplit.firstTurnNote')}
      </p>
      <div className="rounded-xl border border-corvina-light-border bg-corvina-light-surface p-4 dark:border-corvina-dark-border dark:bg-corvina-dark-surface">
        <div className="mb-2 flex items-center gap-2">
          <Sparkles size={14} className="text-corvina-accent" />
          <span className="text-xs font-semibold uppercase tracking-widest">{t('honestSplit.exampleTitle')}</span>
        </div>
        <p className="text-sm">{t('honestSplit.exampleBody')}</p>
      </div>
    </div>
  );
}
