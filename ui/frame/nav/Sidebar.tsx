// The navigation sidebar of the frame: the dashboard, three collapsible groups of screens, the outbox
// badge, logout and the notice line.
import {
  BarChart3,
  BookOpen,
  ChevronDown,
  ChevronsLeft,
  ChevronsRight,
  CreditCard,
  FileBarChart,
  FlaskConical,
  Handshake,
  Key,
  LayoutDashboard,
  Leaf,
  List,
  LogOut,
  MessageSquare,
  Palette,
  Plug,
  Wallet,
  type LucideIcon,
} from 'lucide-react';
import { useLocation, useNavigate } from 'react-router';
import { useTranslation } from '../../foundation/i18n';
import { useRequestLogout } from '../../account';
import { useBillingSettings } from '../../billing';
import { useSettingsStore } from '../../foundation/settingsStore';
import { openTamrikUserLink, TAMRIK_PATHS } from '../../foundation/urls';
import { OutboxStatusBadge } from './OutboxStatusBadge';

export type SidebarGroupId = 'tools' | 'economy' | 'reportsLogs';

export interface Place {
  pathname: string;
  search: string;
}

// Whether `place` is the screen an entry leads to, by the entry's rule.
export type ActiveRule = { exact: string } | { prefix: string } | { tab: string } | 'never';

export function isActive(rule: ActiveRule, place: Place): boolean {
  if (rule === 'never') return false;
  if ('exact' in rule) return place.pathname === rule.exact;
  if ('prefix' in rule) return place.pathname.startsWith(rule.prefix);
  if (place.pathname !== '/settings') return false;
  return (new URLSearchParams(place.search).get('tab') ?? 'billing') === rule.tab;
}

interface Entry {
  icon: LucideIcon;
  label: string;
  rule: ActiveRule;
  action: () => void;
}

export function SidebarItem({
  icon: Icon,
  label,
  active,
  action,
  danger,
  collapsed,
}: {
  icon: LucideIcon;
  label: string;
  active: boolean;
  action: () => void;
  danger?: boolean;
  collapsed: boolean;
}) {
  return (
    <button
      type="button"
      title={label}
      aria-label={label}
      aria-current={active ? 'page' : undefined}
      onClick={action}
      className={`mx-2 flex items-center gap-2 rounded px-2 py-1.5 text-left text-sm ${
        danger
          ? 'text-corvina-danger hover:bg-corvina-danger/10'
          : active
            ? 'bg-corvina-accent/15 text-corvina-accent'
            : 'text-corvina-light-text hover:bg-corvina-light-surface dark:text-corvina-dark-text dark:hover:bg-corvina-dark-surface'
      } ${collapsed ? 'justify-center' : ''}`}
    >
      <Icon size={16} className="shrink-0" />
      {!collapsed && <span className="truncate">{label}</span>}
    </button>
  );
}

export function SidebarGroup({
  label,
  collapsed,
  groupCollapsed,
  toggle,
}: {
  label: string;
  collapsed: boolean;
  groupCollapsed: boolean;
  toggle: () => void;
}) {
  if (collapsed) return <hr className="mx-3 my-1 border-corvina-light-border dark:border-corvina-dark-border" />;
  return (
    <button
      type="button"
      aria-expanded={!groupCollapsed}
      onClick={toggle}
      className="mx-2 mt-2 flex items-center justify-between px-2 py-1 text-[11px] font-semibold uppercase tracking-wide text-corvina-light-muted dark:text-corvina-dark-muted"
    >
      <span>{label}</span>
      <ChevronDown size={12} className={`transition-transform ${groupCollapsed ? '-rotate-90' : ''}`} />
    </button>
  );
}

export function Sidebar() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const location = useLocation();
  const collapsed = useSettingsStore((s) => s.sidebarCollapsed);
  const groupState = useSettingsStore((s) => s.sidebarGroupCollapsed);
  const isAgent = useSettingsStore((s) => s.isAgent);
  const agentStatus = useSettingsStore((s) => s.agentApplicationStatus);
  const { customerType } = useBillingSettings();
  const requestLogout = useRequestLogout();
  const store = useSettingsStore.getState;

  const go = (to: string) => () => navigate(to);
  const agent = isAgent || agentStatus === 'approved';
  const groups: { id: SidebarGroupId; label: string; entries: Entry[] }[] = [
    {
      id: 'tools',
      label: t('nav.groupTools'),
      entries: [
        { icon: MessageSquare, label: t('nav.chat'), rule: { exact: '/chat' }, action: go('/chat') },
        { icon: FlaskConical, label: t('nav.lab'), rule: { exact: '/lab' }, action: go('/lab') },
        { icon: BookOpen, label: t('knowledge.title'), rule: { exact: '/knowledge' }, action: go('/knowledge') },
      ],
    },
    {
      id: 'economy',
      label: t('nav.groupEconomy'),
      entries: [
        { icon: BarChart3, label: t('nav.analytics'), rule: { exact: '/analytics' }, action: go('/analytics') },
        {
          icon: Wallet,
          label: t('nav.creditBalance'),
          rule: { exact: '/credit-balance' },
          action: go('/credit-balance'),
        },
        {
          icon: CreditCard,
          label: t('menu.settingsBilling'),
          rule: { tab: 'billing' },
          action: go('/settings?tab=billing'),
        },
        ...(customerType === 'api'
          ? [{ icon: Key, label: t('myApiKeys.title'), rule: { exact: '/my-api-keys' }, action: go('/my-api-keys') }]
          : []),
        {
          icon: Plug,
          label: t('menu.settingsProviders'),
          rule: { prefix: '/settings/providers' },
          action: go('/settings/providers'),
        },
        { icon: Leaf, label: t('greenAi.title'), rule: { exact: '/green-ai' }, action: go('/green-ai') },
        agent
          ? {
              icon: Handshake,
              label: t('agentStatus.sectionTitleApproved'),
              rule: 'never',
              action: () => void openTamrikUserLink(TAMRIK_PATHS.agentDashboard),
            }
          : {
              icon: Handshake,
              label: t('agentStatus.sectionTitle'),
              rule: { tab: 'agent' },
              action: go('/settings?tab=agent'),
            },
      ],
    },
    {
      id: 'reportsLogs',
      label: t('nav.groupReportsLogs'),
      entries: [
        { icon: FileBarChart, label: t('nav.reports'), rule: { prefix: '/reports' }, action: go('/reports') },
        { icon: List, label: t('nav.logs'), rule: { prefix: '/logs' }, action: go('/logs') },
        {
          icon: Palette,
          label: t('menu.settingsAppearance'),
          rule: { tab: 'appearance' },
          action: go('/settings?tab=appearance'),
        },
      ],
    },
  ];
  const allCollapsed = groups.every((g) => groupState[g.id] === true);

  return (
    <nav
      aria-label={t('titleBar.mainNav')}
      className={`flex shrink-0 flex-col border-r border-corvina-light-border py-2 dark:border-corvina-dark-border ${collapsed ? 'w-14' : 'w-60'}`}
    >
      <button
        type="button"
        title={collapsed ? t('sidebar.expand') : t('sidebar.collapse')}
        aria-label={collapsed ? t('sidebar.expand') : t('sidebar.collapse')}
        aria-expanded={!collapsed}
        onClick={() => store().toggleSidebar()}
        className="mx-2 mb-1 flex items-center justify-end px-2 py-1 text-corvina-light-muted dark:text-corvina-dark-muted"
      >
        {collapsed ? <ChevronsRight size={16} /> : <ChevronsLeft size={16} />}
      </button>
      <SidebarItem
        icon={LayoutDashboard}
        label={t('nav.dashboard')}
        active={isActive({ exact: '/dashboard' }, location)}
        action={go('/dashboard')}
        collapsed={collapsed}
      />
      {!collapsed && (
        <button
          type="button"
          onClick={() => store().setAllSidebarGroupsCollapsed(!allCollapsed)}
          className="mx-2 mt-1 px-2 text-left text-[11px] text-corvina-accent hover:underline"
        >
          {allCollapsed ? t('sidebar.expandAll') : t('sidebar.collapseAll')}
        </button>
      )}
      <div className="custom-scrollbar flex min-h-0 flex-1 flex-col overflow-y-auto">
        {groups.map((group) => {
          const groupCollapsed = groupState[group.id] === true;
          return (
            <div key={group.id} className="flex flex-col">
              <SidebarGroup
                label={group.label}
                collapsed={collapsed}
                groupCollapsed={groupCollapsed}
                toggle={() => store().toggleSidebarGroup(group.id)}
              />
              {(collapsed || !groupCollapsed) &&
                group.entries.map((entry) => (
                  <SidebarItem
                    key={entry.label}
                    icon={entry.icon}
                    label={entry.label}
                    active={isActive(entry.rule, location)}
                    action={entry.action}
                    collapsed={collapsed}
                  />
                ))}
            </div>
          );
        })}
      </div>
      <div className="flex flex-col gap-1 border-t border-corvina-light-border pt-2 dark:border-corvina-dark-border">
        <OutboxStatusBadge collapsed={collapsed} />
        <SidebarItem
          icon={LogOut}
          label={t('nav.logout')}
          active={false}
          action={requestLogout}
          danger
          collapsed={collapsed}
        />
        {!collapsed && (
          <p className="px-4 text-[10px] text-corvina-light-muted dark:text-corvina-dark-muted">
            {t('common.copyright')}
          </p>
        )}
      </div>
    </nav>
  );
}
