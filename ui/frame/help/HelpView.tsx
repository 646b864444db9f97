// The help centre: searchable articles grouped by category, frequently asked questions and the
// keyboard shortcuts, in the interface language.
import {
  AlertTriangle,
  BarChart3,
  BookOpen,
  Brain,
  ChevronDown,
  ChevronRight,
  CircleHelp,
  Clock,
  FlaskConical,
  Info,
  Key,
  Keyboard,
  LayoutPanelLeft,
  LogOut,
  MessageSquare,
  Palette,
  Pin,
  Search,
  Settings,
  SlidersHorizontal,
  Target,
  User,
  WifiOff,
  Zap,
  type LucideIcon,
} from 'lucide-react';
import { useEffect, useState } from 'react';
import { useLocation } from 'react-router';
import { useTranslation } from '../../foundation/i18n';
import { packageInfo } from '../layout/packageInfo';
import {
  getHelpArticles,
  getHelpCategories,
  getHelpFaqs,
  searchHelpArticles,
  searchHelpFaqs,
  type HelpArticle,
  type HelpFaq,
} from './helpService';
import { Spinner } from '../../foundation/view/Spinner';
import { ScreenFrame } from '../../foundation/view/ScreenFrame';

export const helpIcons: Record<string, LucideIcon> = {
  info: Info,
  'message-square': MessageSquare,
  zap: Zap,
  'sliders-horizontal': SlidersHorizontal,
  'book-open': BookOpen,
  'flask-conical': FlaskConical,
  'bar-chart-3': BarChart3,
  settings: Settings,
  user: User,
  'wifi-off': WifiOff,
  clock: Clock,
  'alert-triangle': AlertTriangle,
  keyboard: Keyboard,
  key: Key,
  target: Target,
  pin: Pin,
  'log-out': LogOut,
  layout: LayoutPanelLeft,
  brain: Brain,
  palette: Palette,
};

const SEARCH_PAUSE_MS = 300;

function Expandable({ icon: Icon, title, children }: { icon: LucideIcon; title: string; children: string }) {
  const [open, setOpen] = useState(false);
  return (
    <div className="rounded border border-corvina-light-border dark:border-corvina-dark-border">
      <button
        type="button"
        aria-expanded={open}
        onClick={() => setOpen(!open)}
        className="flex w-full items-center gap-2 px-3 py-2 text-left text-sm"
      >
        <Icon size={18} className="shrink-0 text-corvina-accent" />
        <span className="flex-1 font-medium">{title}</span>
        {open ? <ChevronDown size={16} /> : <ChevronRight size={16} />}
      </button>
      {open && (
        <p className="whitespace-pre-line border-t border-corvina-light-border px-3 py-2 text-sm dark:border-corvina-dark-border">
          {children}
        </p>
      )}
    </div>
  );
}

export function HelpArticleItem({ article }: { article: HelpArticle }) {
  return (
    <Expandable icon={helpIcons[article.icon] ?? Info} title={article.title}>
      {article.body}
    </Expandable>
  );
}

export function FaqItem({ faq }: { faq: HelpFaq }) {
  return (
    <Expandable icon={CircleHelp} title={faq.question}>
      {faq.answer}
    </Expandable>
  );
}

const SHORTCUTS: [string, string][] = [
  ['Ctrl+N', 'help.shortcutCtrlN'],
  ['Ctrl+1..6', 'help.shortcutCtrlNav'],
  ['Alt+L', 'help.shortcutAltL'],
  ['Enter', 'help.shortcutEnter'],
  ['Shift+Enter', 'help.shortcutShiftEnter'],
  ['Esc', 'help.shortcutEsc'],
];

export function HelpView() {
  const { t, language } = useTranslation();
  const { hash } = useLocation();
  const [articles, setArticles] = useState<HelpArticle[]>([]);
  const [categories, setCategories] = useState<string[]>([]);
  const [faqs, setFaqs] = useState<HelpFaq[]>([]);
  // The language whose first load has ended; loading while it is another.
  const [loadedLanguage, setLoadedLanguage] = useState<string | null>(null);
  const loading = loadedLanguage !== language;
  const [search, setSearch] = useState('');
  // A chosen category holds only for the language it was chosen in.
  const [chosen, setChosen] = useState<{ language: string; category: string | null }>({ language, category: null });
  const category = chosen.language === language ? chosen.category : null;
  const setCategory = (next: string | null) => setChosen({ language, category: next });
  const query = search.trim();

  useEffect(() => {
    let current = true;
    Promise.all([getHelpArticles(language), getHelpCategories(language), getHelpFaqs(language)]).then(
      ([a, c, f]) => {
        if (!current) return;
        setArticles(a);
        setCategories(c);
        setFaqs(f);
        setLoadedLanguage(language);
      },
      (error) => {
        if (!current) return;
        console.error('[HelpView] Failed to load help content:', error);
        setLoadedLanguage(language);
      },
    );
    return () => {
      current = false;
    };
  }, [language]);

  useEffect(() => {
    let current = true;
    if (query === '') {
      Promise.all([getHelpArticles(language), getHelpFaqs(language)]).then(
        ([a, f]) => {
          if (!current) return;
          setArticles(a);
          setFaqs(f);
        },
        () => {},
      );
      return () => {
        current = false;
      };
    }
    const timer = setTimeout(() => {
      Promise.all([searchHelpArticles(language, query), searchHelpFaqs(language, query)]).then(
        ([a, f]) => {
          if (!current) return;
          setArticles(a);
          setFaqs(f);
        },
        (error) => {
          if (current) console.error('[HelpView] Search failed:', error);
        },
      );
    }, SEARCH_PAUSE_MS);
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [query, language]);

  useEffect(() => {
    if (loading || !hash) return;
    const frame = requestAnimationFrame(() => {
      document
        .getElementById(decodeURIComponent(hash.slice(1)))
        ?.scrollIntoView({ behavior: 'smooth', block: 'start' });
    });
    return () => cancelAnimationFrame(frame);
  }, [loading, hash, language]);

  if (loading) {
    return (
      <Spinner
        className="flex items-center justify-center gap-2 p-12 text-sm"
        size={18}
        text={t('help.loading')}
        announce={false}
      />
    );
  }

  const shown = category ? articles.filter((a) => a.category === category) : articles;
  const groups: [string, HelpArticle[]][] = [];
  for (const article of shown) {
    const group = groups.find(([c]) => c === article.category);
    if (group) group[1].push(article);
    else groups.push([article.category, [article]]);
  }
  const chip = (active: boolean) =>
    `rounded-full border px-3 py-0.5 text-xs ${
      active
        ? 'border-corvina-accent bg-corvina-accent text-white'
        : 'border-corvina-light-border hover:border-corvina-accent dark:border-corvina-dark-border'
    }`;

  return (
    <ScreenFrame width="max-w-4xl" gap="gap-5">
      <header>
        <h1 className="text-2xl font-semibold">{t('help.title')}</h1>
        <p className="text-sm text-corvina-light-muted dark:text-corvina-dark-muted">
          {t('common.appName')} v{packageInfo.version}
        </p>
      </header>
      <label className="flex items-center gap-2 rounded border border-corvina-light-border bg-corvina-light-surface px-3 py-2 dark:border-corvina-dark-border dark:bg-corvina-dark-surface">
        <Search size={16} className="text-corvina-light-muted dark:text-corvina-dark-muted" />
        <input
          type="search"
          value={search}
          onChange={(e) => setSearch(e.target.value)}
          placeholder={t('help.searchPlaceholder')}
          className="flex-1 bg-transparent text-sm outline-none"
        />
      </label>
      {query === '' && (
        <div className="flex flex-wrap gap-2">
          <button type="button" className={chip(category === null)} onClick={() => setCategory(null)}>
            {t('help.allCategories')}
          </button>
          {categories.map((c) => (
            <button key={c} type="button" className={chip(category === c)} onClick={() => setCategory(c)}>
              {t(`help.categories.${c}`)}
            </button>
          ))}
        </div>
      )}
      {query !== '' && shown.length === 0 && faqs.length === 0 && (
        <p className="text-sm text-corvina-light-muted dark:text-corvina-dark-muted">{t('help.searchNoResults')}</p>
      )}
      {groups.map(([c, list]) => (
        <section key={c} className="flex flex-col gap-2" data-category={c}>
          <h2 className="text-sm font-semibold uppercase tracking-wide text-corvina-accent">
            {t(`help.categories.${c}`)}
          </h2>
          {list.map((article) => (
            <HelpArticleItem key={article.id} article={article} />
          ))}
        </section>
      ))}
      {faqs.length > 0 && (
        <section className="flex flex-col gap-2">
          <h2 className="text-sm font-semibold uppercase tracking-wide text-corvina-accent">{t('help.faqTitle')}</h2>
          {faqs.map((faq) => (
            <FaqItem key={faq.id} faq={faq} />
          ))}
        </section>
      )}
      <section
        id="shortcuts"
        className="rounded border border-corvina-light-border p-4 dark:border-corvina-dark-border"
      >
        <h2 className="mb-2 font-semibold">{t('help.shortcutsTitle')}</h2>
        {SHORTCUTS.map(([keys, label]) => (
          <div key={keys} className="flex items-center gap-3 py-1 text-sm">
            <kbd className="min-w-24 rounded border border-corvina-light-border bg-corvina-light-surface px-2 text-center font-mono text-xs dark:border-corvina-dark-border dark:bg-corvina-dark-surface">
              {keys}
            </kbd>
            <span>{t(label)}</span>
          </div>
        ))}
      </section>
      <p className="text-center text-xs text-corvina-light-muted dark:text-corvina-dark-muted">{t('help.copyright')}</p>
    </ScreenFrame>
  );
}
