// The drawer that explains the screen the user is on; F1 or the title bar's help button toggles it.
import {
  BarChart3,
  BookOpen,
  Brain,
  CircleHelp,
  Cpu,
  ExternalLink,
  FileBarChart,
  FileText,
  FlaskConical,
  Gauge,
  Info,
  Key,
  LayoutDashboard,
  Leaf,
  List,
  ListTree,
  LogIn,
  MessageSquare,
  Plug,
  PlugZap,
  Settings,
  Shield,
  ShieldCheck,
  Sparkles,
  User,
  Wallet,
  X,
  Zap,
  type LucideIcon,
} from 'lucide-react';
import { useEffect, useMemo, useRef } from 'react';
import { useLocation, useNavigate } from 'react-router';
import { useTranslation } from '../../foundation/i18n';
import { useHelpStore } from './helpStore';
import { pageHelpEntries } from './pageHelpEntries';
import { matchHelpRouteIn, parseHelpBody } from './pageHelpMatch';

const ICONS: Record<string, LucideIcon> = {
  'log-in': LogIn,
  sparkles: Sparkles,
  'message-square': MessageSquare,
  'layout-dashboard': LayoutDashboard,
  wallet: Wallet,
  user: User,
  'book-open': BookOpen,
  'bar-chart-3': BarChart3,
  'flask-conical': FlaskConical,
  settings: Settings,
  plug: Plug,
  'plug-zap': PlugZap,
  key: Key,
  leaf: Leaf,
  'file-bar-chart': FileBarChart,
  'file-text': FileText,
  cpu: Cpu,
  gauge: Gauge,
  'shield-check': ShieldCheck,
  'list-tree': ListTree,
  list: List,
  shield: Shield,
  brain: Brain,
  'help-circle': CircleHelp,
  zap: Zap,
};

export function matchHelpRoute(path: string) {
  return matchHelpRouteIn(pageHelpEntries, path);
}

export function PageHelpBody({ text }: { text: string }) {
  return (
    <>
      {parseHelpBody(text).map((block, i) =>
        block.kind === 'list' ? (
          <ul key={i} className="ml-4 list-disc space-y-0.5">
            {block.items.map((item, j) => (
              <li key={j}>{item}</li>
            ))}
          </ul>
        ) : (
          <p key={i} className="whitespace-pre-line">
            {block.text}
          </p>
        ),
      )}
    </>
  );
}

export function PageHelpDrawer() {
  const { t, language } = useTranslation();
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const closeHelp = useHelpStore((s) => s.closeHelp);
  const closeButton = useRef<HTMLButtonElement>(null);
  const entry = useMemo(() => matchHelpRoute(pathname), [pathname]);
  const content = entry ? (language === 'nb' ? entry.nb : entry.en) : null;

  useEffect(() => {
    closeButton.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      useHelpStore.getState().closeHelp();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  const goTo = (to: string) => {
    closeHelp();
    navigate(to);
  };
  const titleOf = (route: string) => {
    const target = pageHelpEntries.find((e) => e.route === route);
    return target ? (language === 'nb' ? target.nb.title : target.en.title) : route;
  };
  const Icon = entry ? (ICONS[entry.icon] ?? Info) : CircleHelp;

  return (
    <div className="fixed inset-0 z-50">
      <div className="absolute inset-0 bg-black/40" data-testid="help-backdrop" onClick={closeHelp} />
      <aside
        role="dialog"
        aria-modal="true"
        aria-label={t('pageHelp.drawerLabel')}
        className="absolute right-0 top-0 flex h-full w-[420px] max-w-[90%] flex-col border-l border-corvina-light-border bg-corvina-light-bg text-corvina-light-text shadow-2xl dark:border-corvina-dark-border dark:bg-corvina-dark-bg dark:text-corvina-dark-text"
      >
        <header className="flex items-start gap-3 border-b border-corvina-light-border p-4 dark:border-corvina-dark-border">
          <Icon size={22} className="mt-0.5 shrink-0 text-corvina-accent" />
          <div className="min-w-0 flex-1">
            <h2 className="font-semibold">{content ? content.title : t('pageHelp.noHelpTitle')}</h2>
            <p className="truncate font-mono text-[11px] text-corvina-light-muted dark:text-corvina-dark-muted">
              {entry ? entry.route : pathname}
            </p>
          </div>
          <button
            ref={closeButton}
            type="button"
            aria-label={t('pageHelp.close')}
            title={t('pageHelp.close')}
            onClick={closeHelp}
            className="rounded p-1 hover:bg-corvina-light-surface dark:hover:bg-corvina-dark-surface"
          >
            <X size={16} />
          </button>
        </header>
        <div className="custom-scrollbar flex-1 space-y-4 overflow-y-auto p-4 text-sm">
          {content ? (
            <>
              <p>{content.intro}</p>
              {content.sections.map((section) => (
                <section key={section.heading} className="space-y-1">
                  <h3 className="text-xs font-semibold uppercase tracking-wide text-corvina-accent">
                    {section.heading}
                  </h3>
                  <PageHelpBody text={section.body} />
                </section>
              ))}
              {content.tips && content.tips.length > 0 && (
                <div className="rounded border border-corvina-accent/40 bg-corvina-accent/10 p-3">
                  <h3 className="mb-1 text-xs font-semibold">{t('pageHelp.tipsHeading')}</h3>
                  <ul className="ml-4 list-disc space-y-0.5">
                    {content.tips.map((tip) => (
                      <li key={tip}>{tip}</li>
                    ))}
                  </ul>
                </div>
              )}
              {content.shortcuts && content.shortcuts.length > 0 && (
                <div>
                  <h3 className="mb-1 text-xs font-semibold">{t('pageHelp.shortcutsHeading')}</h3>
                  {content.shortcuts.map((s) => (
                    <div key={s.keys} className="flex items-center gap-3 py-0.5">
                      <kbd className="min-w-20 rounded border border-corvina-light-border bg-corvina-light-surface px-1.5 text-center font-mono text-xs dark:border-corvina-dark-border dark:bg-corvina-dark-surface">
                        {s.keys}
                      </kbd>
                      <span>{s.description}</span>
                    </div>
                  ))}
                </div>
              )}
              {content.related && content.related.length > 0 && (
                <div>
                  <h3 className="mb-1 text-xs font-semibold">{t('pageHelp.relatedHeading')}</h3>
                  <div className="flex flex-col items-start">
                    {content.related.map((route) => (
                      <button
                        key={route}
                        type="button"
                        className="text-corvina-accent hover:underline"
                        onClick={() => goTo(route)}
                      >
                        {titleOf(route)}
                      </button>
                    ))}
                  </div>
                </div>
              )}
            </>
          ) : (
            <div className="flex flex-col items-center gap-3 py-8 text-center">
              <CircleHelp size={48} className="text-corvina-light-muted dark:text-corvina-dark-muted" />
              <p>{t('pageHelp.noHelpBody')}</p>
              <button type="button" className="text-corvina-accent hover:underline" onClick={() => goTo('/help')}>
                {t('pageHelp.openFullHelp')}
              </button>
            </div>
          )}
        </div>
        <footer className="flex items-center justify-between border-t border-corvina-light-border p-3 text-xs text-corvina-light-muted dark:border-corvina-dark-border dark:text-corvina-dark-muted">
          <span>{t('pageHelp.footerHint')}</span>
          <button
            type="button"
            className="flex items-center gap-1 text-corvina-accent hover:underline"
            onClick={() => goTo('/help')}
          >
            {t('pageHelp.openFullHelp')}
            <ExternalLink size={12} />
          </button>
        </footer>
      </aside>
    </div>
  );
}
