// Where the user stands in the reseller programme: a compact row on the profile page, a full section
// on the settings page's agent tab.
import { ArrowRight, Award, CircleX, Clock, Sparkles, type LucideIcon } from 'lucide-react';
import { useTranslation } from '../foundation/i18n';
import { useSettingsStore, type AgentApplicationStatus } from '../foundation/settingsStore';
import { openExternalLink, openTamrikUserLink, TAMRIK_PATHS } from '../foundation/urls';

const STYLE: Record<AgentApplicationStatus, { icon: LucideIcon; colour: string; badge: string }> = {
  approved: { icon: Award, colour: 'text-corvina-success', badge: 'agentStatus.approvedBadge' },
  pending: { icon: Clock, colour: 'text-corvina-warning', badge: 'agentStatus.pendingBadge' },
  rejected: { icon: CircleX, colour: 'text-corvina-danger', badge: 'agentStatus.rejectedBadge' },
  none: {
    icon: Sparkles,
    colour: 'text-corvina-light-muted dark:text-corvina-dark-muted',
    badge: 'agentStatus.noneBadge',
  },
};

const openApplication = () => void openExternalLink(TAMRIK_PATHS.agentRegister);
const openAgentDashboard = () => void openTamrikUserLink(TAMRIK_PATHS.agentDashboard);

function useAgentStatus(): { status: AgentApplicationStatus; code: string | null } {
  const isAgent = useSettingsStore((s) => s.isAgent);
  const application = useSettingsStore((s) => s.agentApplicationStatus);
  const code = useSettingsStore((s) => s.ownAgentCode);
  const status: AgentApplicationStatus = isAgent ? 'approved' : STYLE[application] ? application : 'none';
  return { status, code: typeof code === 'string' && code !== '' ? code : null };
}

// `form` "profile" gives the compact row, anything else the full section (`variant` is read the same way).
export function AgentStatusCard(props: { form?: string; variant?: string }) {
  const form = props.form ?? props.variant;
  return form === 'profile' ? <AgentStatusRow /> : <AgentStatusSection />;
}

function AgentStatusRow() {
  const { t } = useTranslation();
  const { status, code } = useAgentStatus();
  const { icon: Icon, colour, badge } = STYLE[status];
  const link =
    status === 'approved'
      ? { text: 'agentStatus.approvedCta', open: openAgentDashboard }
      : status === 'rejected'
        ? { text: 'agentStatus.rejectedCta', open: openApplication }
        : status === 'none'
          ? { text: 'agentStatus.noneCta', open: openApplication }
          : null;
  return (
    <div className="flex items-center justify-between gap-4">
      <div>
        <div className="text-xs tracking-wide text-corvina-light-muted uppercase dark:text-corvina-dark-muted">
          {t('agentStatus.profileFieldLabel')}
        </div>
        <div className="mt-1 flex items-center gap-2">
          <span
            className={`inline-flex items-center gap-1 rounded-full border border-current px-2 py-0.5 text-xs ${colour}`}
          >
            <Icon size={12} />
            {t(badge)}
          </span>
          {status === 'approved' && code && <span className="font-mono text-xs">{code}</span>}
        </div>
      </div>
      {link && (
        <button type="button" className="flex items-center gap-1 text-sm text-corvina-accent" onClick={link.open}>
          {t(link.text)}
          <ArrowRight size={14} />
        </button>
      )}
    </div>
  );
}

function AgentStatusSection() {
  const { t } = useTranslation();
  const { status, code } = useAgentStatus();
  const { icon: Icon, colour } = STYLE[status];
  const muted = 'text-corvina-light-muted dark:text-corvina-dark-muted';
  return (
    <section className="rounded-lg border border-corvina-light-border p-4 dark:border-corvina-dark-border">
      <h3 className="flex items-center gap-2 font-semibold">
        <Icon size={18} className={status === 'none' ? 'text-corvina-accent' : colour} />
        {t('agentStatus.sectionTitle')}
      </h3>
      {status === 'none' && (
        <>
          <p className="mt-2 text-sm">{t('agentStatus.sectionIntro')}</p>
          <p className={`mt-1 text-xs ${muted}`}>{t('agentStatus.noneHelp')}</p>
          <button
            type="button"
            className="mt-3 flex items-center gap-2 rounded-md bg-corvina-accent px-3 py-1.5 text-sm font-medium text-white"
            onClick={openApplication}
          >
            {t('agentStatus.noneCta')}
            <ArrowRight size={14} />
          </button>
        </>
      )}
      {status === 'pending' && <p className="mt-2 text-sm">{t('agentStatus.pendingHelp')}</p>}
      {status === 'approved' && (
        <>
          {code && (
            <div
              data-testid="agent-code"
              className="mt-2 rounded-md border border-corvina-light-border p-3 dark:border-corvina-dark-border"
            >
              <div className={`text-xs tracking-wide uppercase ${muted}`}>{t('agentStatus.approvedCodeLabel')}</div>
              <div className="font-mono text-lg font-bold">{code}</div>
            </div>
          )}
          <p className={`mt-2 text-xs ${muted}`}>{t('agentStatus.approvedHelp')}</p>
          <button
            type="button"
            className="mt-3 rounded-md bg-corvina-accent px-3 py-1.5 text-sm font-medium text-white"
            onClick={openAgentDashboard}
          >
            {t('agentStatus.approvedCta')}
          </button>
        </>
      )}
      {status === 'rejected' && (
        <>
          <p className="mt-2 text-sm">{t('agentStatus.rejectedHelp')}</p>
          <button
            type="button"
            className="mt-3 rounded-md border border-corvina-accent px-3 py-1.5 text-sm text-corvina-accent"
            onClick={openApplication}
          >
            {t('agentStatus.rejectedCta')}
          </button>
        </>
      )}
    </section>
  );
}
