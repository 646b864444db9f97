// The reports hub (route /reports) and the logs hub (route /logs): cards that lead to each report or log.
import {
  Brain,
  ChartColumn,
  FileSpreadsheet,
  Layers,
  Leaf,
  ListOrdered,
  ShieldCheck,
  Zap,
  type LucideIcon,
} from 'lucide-react';
import { useNavigate } from 'react-router';
import { useTranslation } from '../foundation/i18n';
import { ScreenFrame, ScreenTitle } from '../foundation/view/ScreenFrame';

export interface HubCardProps {
  icon: LucideIcon;
  title: string;
  description: string;
  to?: string;
  comingSoon?: boolean;
  comingSoonLabel: string;
}

export function HubCard({ icon: Icon, title, description, to, comingSoon = false, comingSoonLabel }: HubCardProps) {
  const navigate = useNavigate();
  const active = Boolean(to) && !comingSoon;
  return (
    <button
      type="button"
      disabled={!active}
      onClick={() => to && navigate(to)}
      className={`flex items-start gap-3 rounded-lg border border-corvina-light-border p-4 text-left dark:border-corvina-dark-border ${
        active ? 'hover:border-corvina-accent' : 'cursor-not-allowed opacity-60'
      }`}
    >
      <span className="flex size-9 shrink-0 items-center justify-center rounded-md bg-corvina-accent/15 text-corvina-accent">
        <Icon size={18} />
      </span>
      <span className="flex flex-col gap-0.5">
        <span className="flex items-center gap-2 text-sm font-semibold">
          {title}
          {!active && (
            <span className="rounded bg-corvina-warning/15 px-1.5 py-0.5 text-[10px] uppercase text-corvina-warning">
              {comingSoonLabel}
            </span>
          )}
        </span>
        <span className="text-xs text-corvina-light-muted dark:text-corvina-dark-muted">{description}</span>
      </span>
    </button>
  );
}

type Card = [icon: LucideIcon, key: string, to: string];

const REPORT_CARDS: Card[] = [
  [Leaf, 'reports.klima', '/reports/klima'],
  [ChartColumn, 'reports.total', '/reports/total'],
  [Layers, 'reports.models', '/reports/models'],
  [Zap, 'reports.kestrel', '/reports/kestrel'],
  [FileSpreadsheet, 'reports.compliance', '/reports/compliance'],
];

const LOG_CARDS: Card[] = [
  [ListOrdered, 'logs.requests', '/logs/requests'],
  [ShieldCheck, 'logs.audit', '/logs/audit'],
  [Brain, 'logs.recall', '/logs/recall'],
];

function Hub({ section, cards }: { section: 'reports' | 'logs'; cards: Card[] }) {
  const { t } = useTranslation();
  return (
    <ScreenFrame width="max-w-5xl" testId={`hub-${section}`}>
      <ScreenTitle uppercase title={t(`${section}.hubTitle`)} intro={t(`${section}.hubSubtitle`)} />
      <div className="grid gap-3 md:grid-cols-2">
        {cards.map(([icon, key, to]) => (
          <HubCard
            key={key}
            icon={icon}
            title={t(`${key}.title`)}
            description={t(`${key}.description`)}
            to={to}
            comingSoonLabel={t(`${section}.comingSoon`)}
          />
        ))}
      </div>
    </ScreenFrame>
  );
}

export function ReportsHub() {
  return <Hub section="reports" cards={REPORT_CARDS} />;
}

export function LogsHub() {
  return <Hub section="logs" cards={LOG_CARDS} />;
}
