// The profile page: who is signed in, the account's figures, and the account actions that open the
// account site. Falls back to the identity token's claims when the account cannot be reached.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { RefreshCw } from 'lucide-react';
import { useCurrencyFormatter } from '../../foundation/currency';
import { loadSetting } from '../../foundation/data/settingsRows';
import { useTranslation } from '../../foundation/i18n/index';
import { useSettingsStore, type SyncFrequency } from '../../foundation/settingsStore';
import { openTamrikUserLink, TAMRIK_PATHS } from '../../foundation/urls';
import { AgentStatusCard } from '../../billing/screens';
import {
  emailOfClaims,
  fetchCorvinaKey,
  fetchProfile,
  getIdTokenClaims,
  refreshTokens,
  useRequestLogout,
  webHostName,
  type UserProfile,
} from '../../account';
import { ProfileAdminTools } from './ProfileAdminTools';
import { ScreenFrame } from '../../foundation/view/ScreenFrame';

export const FULL_BAR_USD = 20;

export function isAdministrator(claims: Record<string, unknown> | null): boolean {
  const roles = claims?.roles;
  const list = typeof roles === 'string' ? [roles] : Array.isArray(roles) ? roles : [];
  return list.some((role) => typeof role === 'string' && ['systemadmin', 'admin'].includes(role.toLowerCase()));
}

export function balanceBar(balance: number): { percent: number; colour: 'success' | 'warning' | 'danger' } {
  const percent = Math.min(100, Math.max(0, (balance / FULL_BAR_USD) * 100));
  return { percent, colour: balance >= 5 ? 'success' : balance >= 1 ? 'warning' : 'danger' };
}

const BAR_CLASSES = { success: 'bg-corvina-success', warning: 'bg-corvina-warning', danger: 'bg-corvina-danger' };
const SYNC_CHOICES: [SyncFrequency, string][] = [
  ['live', 'settings.syncLive'],
  ['hourly', 'settings.syncHourly'],
  ['daily', 'settings.syncDaily'],
  ['manual', 'settings.syncManual'],
];

async function fetchProxyKeyWhenMissing(): Promise<void> {
  try {
    if (useSettingsStore.getState().corvinaApiKey) return;
    const key = await fetchCorvinaKey();
    if (key) useSettingsStore.getState().setCorvinaApiKey(key);
  } catch {
    // The chat fetches the key again when it needs one.
  }
}

function Card({ title, children }: { title: string; children: React.ReactNode }) {
  return (
    <section className="rounded-xl border border-corvina-light-border bg-corvina-light-surface p-4 dark:border-corvina-dark-border dark:bg-corvina-dark-surface">
      <h2 className="mb-3 text-sm font-semibold uppercase tracking-wide text-corvina-light-muted dark:text-corvina-dark-muted">
        {title}
      </h2>
      {children}
    </section>
  );
}

export function Profile() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const { formatCostPrecise } = useCurrencyFormatter();
  const requestLogout = useRequestLogout();
  const userEmail = useSettingsStore((s) => s.userEmail);
  const creditBalance = useSettingsStore((s) => s.creditBalance);
  const syncFrequency = useSettingsStore((s) => s.syncFrequency);
  const [displayName, setDisplayName] = useState('');
  const [memberId, setMemberId] = useState('');
  const [memberSince, setMemberSince] = useState('');
  const [loading, setLoading] = useState(true);
  const [agentCode, setAgentCode] = useState('');
  const [lastLoaded, setLastLoaded] = useState<Date | null>(null);
  const [refreshError, setRefreshError] = useState('');
  const [admin, setAdmin] = useState(false);
  const open = useRef(true);

  const applyProfile = useCallback((profile: UserProfile, keepMemberId: boolean) => {
    const store = useSettingsStore.getState();
    if (profile.email) store.setUserEmail(profile.email);
    setDisplayName(profile.name);
    if (!keepMemberId) setMemberId(profile.userId);
    store.setCreditBalance(profile.creditBalance ?? 0);
    if (profile.usdToNokRate) store.setUsdToNokRate(profile.usdToNokRate);
    if (profile.memberSince) setMemberSince(profile.memberSince);
    setAgentCode(profile.agentCode ?? profile.agentId ?? '');
  }, []);

  useEffect(() => {
    open.current = true;
    const load = async () => {
      setLoading(true);
      try {
        const stored = await loadSetting('AGENT_ID');
        if (open.current && stored) setAgentCode(stored);
      } catch {
        // The profile below brings the code too.
      }
      try {
        const claims = await getIdTokenClaims();
        if (open.current) setAdmin(isAdministrator(claims));
      } catch {
        // No claims, no administrator tools.
      }
      await fetchProxyKeyWhenMissing();
      const profile = await fetchProfile().catch(() => null);
      if (!open.current) return;
      if (profile) {
        applyProfile(profile, false);
        setLastLoaded(new Date());
        setLoading(false);
        return;
      }
      try {
        const claims = await getIdTokenClaims();
        if (!claims) {
          if (open.current) setLoading(false);
          return;
        }
        if (!open.current) return;
        const email = emailOfClaims(claims);
        if (email && email !== useSettingsStore.getState().userEmail) useSettingsStore.getState().setUserEmail(email);
        setDisplayName(typeof claims.name === 'string' ? claims.name : '');
        setMemberId(typeof claims.sub === 'string' ? claims.sub : '');
      } catch (error) {
        console.warn('[profile] failed to read id_token claims:', error);
      }
      if (open.current) {
        setLastLoaded(new Date());
        setLoading(false);
      }
    };
    void load();
    return () => {
      open.current = false;
    };
  }, [applyProfile]);

  const refresh = async () => {
    setLoading(true);
    setRefreshError('');
    try {
      await refreshTokens();
    } catch {
      // What a failed renewal does to the session is the session's business.
    }
    await fetchProxyKeyWhenMissing();
    try {
      const stored = await loadSetting('AGENT_ID');
      if (open.current) setAgentCode(stored ?? '');
    } catch {
      if (open.current) setAgentCode('');
    }
    let profile: UserProfile | null = null;
    try {
      profile = await fetchProfile();
    } catch (error) {
      console.warn('[Profile] refresh failed:', error);
    }
    if (!open.current) return;
    if (profile) {
      applyProfile(profile, true);
      setLastLoaded(new Date());
    } else {
      setRefreshError(t('profile.refreshError'));
    }
    setLoading(false);
  };

  const shownName = displayName || userEmail || t('profile.noEmail');
  const initial = (displayName || userEmail || '?').charAt(0).toUpperCase();
  const bar = balanceBar(creditBalance);
  const buttonClass =
    'rounded-lg border border-corvina-light-border px-3 py-1.5 text-sm hover:bg-corvina-light-bg dark:border-corvina-dark-border dark:hover:bg-corvina-dark-bg';

  return (
    <div className="h-full overflow-y-auto">
      <ScreenFrame width="max-w-2xl">
        <div className="flex items-center gap-3">
          <h1 className="flex-1 text-xl font-semibold">{t('profile.title')}</h1>
          {refreshError && <span className="text-sm text-corvina-warning">{refreshError}</span>}
          <button
            type="button"
            title={t('profile.refresh')}
            aria-label={t('profile.refresh')}
            disabled={loading}
            onClick={() => void refresh()}
            className="rounded p-2 hover:bg-corvina-light-surface disabled:opacity-60 dark:hover:bg-corvina-dark-surface"
          >
            <RefreshCw size={16} className={loading ? 'animate-spin' : ''} />
          </button>
        </div>

        <Card title={t('profile.userInfo')}>
          <div className="flex items-center gap-3">
            <div className="flex h-12 w-12 items-center justify-center rounded-full bg-corvina-accent/15 text-lg font-semibold text-corvina-accent">
              {initial}
            </div>
            <div className="min-w-0">
              <div className="truncate font-medium" data-testid="profile-name">
                {shownName}
              </div>
              {displayName && userEmail && (
                <div className="truncate text-sm text-corvina-light-muted dark:text-corvina-dark-muted">
                  {userEmail}
                </div>
              )}
            </div>
          </div>
          {memberId && (
            <p className="mt-3 text-sm">
              {t('profile.memberId')}: <span className="font-mono">{memberId}</span>
            </p>
          )}
          {memberSince && (
            <p className="text-sm">
              {t('profile.memberSince')}: {new Date(memberSince).toLocaleDateString()}
            </p>
          )}
          <hr className="my-3 border-corvina-light-border dark:border-corvina-dark-border" />
          <AgentStatusCard variant="profile" />
          <hr className="my-3 border-corvina-light-border dark:border-corvina-dark-border" />
          <button
            type="button"
            className="text-sm text-corvina-accent hover:underline"
            onClick={() => void openTamrikUserLink(TAMRIK_PATHS.profile)}
          >
            {t('profile.editProfile').replace('{host}', webHostName())}
          </button>
        </Card>

        <Card title={t('profile.credits')}>
          <div className="mb-2 font-mono text-2xl text-corvina-success" data-testid="profile-balance">
            {formatCostPrecise(creditBalance)}
          </div>
          <div className="mb-3 h-2 w-full overflow-hidden rounded-full bg-corvina-light-border dark:bg-corvina-dark-border">
            <div
              className={`h-full ${BAR_CLASSES[bar.colour]}`}
              style={{ width: `${bar.percent}%` }}
              data-testid="balance-bar"
            />
          </div>
          <div className="flex gap-2">
            <button
              type="button"
              className="rounded-lg bg-corvina-accent px-3 py-1.5 text-sm text-white hover:opacity-90"
              onClick={() => useSettingsStore.getState().setShowBuyCreditsModal(true, 'userInitiated')}
            >
              {t('profile.buyCredits')}
            </button>
            <button type="button" className={buttonClass} onClick={() => void navigate('/credit-balance')}>
              {t('profile.viewUsage')}
            </button>
          </div>
        </Card>

        <Card title={t('profile.agent')}>
          <p className="text-sm">
            {agentCode ? (
              <>
                {t('profile.agentCode')}: <span className="font-mono">{agentCode}</span>
              </>
            ) : (
              t('profile.noAgent')
            )}
          </p>
        </Card>

        <Card title={t('profile.syncSection')}>
          <p className="mb-3 text-sm">
            {t('profile.lastSynced')}: {lastLoaded ? lastLoaded.toLocaleTimeString() : '—'}
          </p>
          <p className="mb-2 text-sm">{t('settings.syncFrequency')}</p>
          <div className="mb-4 flex flex-wrap gap-2">
            {SYNC_CHOICES.map(([value, key]) => (
              <button
                key={value}
                type="button"
                aria-pressed={syncFrequency === value}
                onClick={() => useSettingsStore.getState().setSyncFrequency(value)}
                className={`rounded-lg border px-3 py-1 text-sm ${
                  syncFrequency === value
                    ? 'border-corvina-accent bg-corvina-accent/10 text-corvina-accent'
                    : 'border-corvina-light-border dark:border-corvina-dark-border'
                }`}
              >
                {t(key)}
              </button>
            ))}
          </div>
          <div className="flex gap-2">
            <button type="button" className={buttonClass} onClick={() => void openTamrikUserLink(TAMRIK_PATHS.billing)}>
              {t('profile.openDashboard')}
            </button>
            <button
              type="button"
              className="rounded-lg bg-corvina-danger px-3 py-1.5 text-sm text-white hover:opacity-90"
              data-testid="profile-logout"
              onClick={requestLogout}
            >
              {t('profile.logout')}
            </button>
          </div>
        </Card>

        <Card title={t('profile.gdprTitle')}>
          <p className="mb-3 text-sm">{t('profile.gdprDesc')}</p>
          <div className="flex flex-wrap gap-2">
            <button
              type="button"
              className={buttonClass}
              onClick={() => void openTamrikUserLink('/Customer/DataExport/usage.csv')}
            >
              {t('profile.gdprExportUsage')}
            </button>
            <button
              type="button"
              className={buttonClass}
              onClick={() => void openTamrikUserLink('/Customer/DataExport/account.json')}
            >
              {t('profile.gdprExportAccount')}
            </button>
          </div>
        </Card>

        {admin && <ProfileAdminTools />}
      </ScreenFrame>
    </div>
  );
}
