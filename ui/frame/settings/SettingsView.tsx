import { useEffect, useState } from 'react';
import { useNavigate, useSearchParams } from 'react-router';
import { AgentStatusCard, PaymentMethodSettings } from '../../billing/screens';
import { ModelPreferencesPanel } from '../../models/screens';
import { Profile } from '../profile/Profile';
import { AppearanceSettings } from './AppearanceSettings';
import { NotificationPreferences } from './NotificationPreferences';

export const SETTINGS_TABS = ['billing', 'appearance', 'models', 'profile', 'agent', 'notifications'] as const;
export type SettingsTab = (typeof SETTINGS_TABS)[number];

// Tab names that belong to other pages.
const FORWARDS: Record<string, string> = { account: '/profile', 'api-mode': '/settings/providers' };

export function isSettingsTab(value: string | null): value is SettingsTab {
  return value !== null && (SETTINGS_TABS as readonly string[]).includes(value);
}

function TabPanel({ tab }: { tab: SettingsTab }) {
  switch (tab) {
    case 'billing':
      return <PaymentMethodSettings />;
    case 'appearance':
      return <AppearanceSettings />;
    case 'models':
      return <ModelPreferencesPanel />;
    case 'notifications':
      return <NotificationPreferences />;
    case 'agent':
      return <AgentStatusCard variant="settings" />;
    default:
      return null;
  }
}

export function SettingsView() {
  const [params] = useSearchParams();
  const navigate = useNavigate();
  const requested = params.get('tab');
  const [tab, setTab] = useState<SettingsTab>(isSettingsTab(requested) ? requested : 'billing');
  const [seen, setSeen] = useState(requested);
  // A later change of the parameter to a tab name switches to it; other values keep the tab shown.
  if (requested !== seen) {
    setSeen(requested);
    if (isSettingsTab(requested)) setTab(requested);
  }

  useEffect(() => {
    if (requested !== null && Object.prototype.hasOwnProperty.call(FORWARDS, requested)) {
      navigate(FORWARDS[requested], { replace: true });
    }
  }, [requested, navigate]);

  if (requested !== null && Object.prototype.hasOwnProperty.call(FORWARDS, requested)) return null;
  if (tab === 'profile') return <Profile />;
  return (
    <div className="h-full overflow-y-auto" data-testid="settings-view" data-tab={tab}>
      <div className="mx-auto max-w-3xl p-6">
        <TabPanel tab={tab} />
      </div>
    </div>
  );
}
