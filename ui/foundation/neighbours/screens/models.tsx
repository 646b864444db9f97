// The models subsystem's screens. Stand-ins until it is built; it then turns this file into
// re-exports, keeping these names. The settings screen already shows the frame's two panels.
import { useEffect } from 'react';
import { useNavigate, useSearchParams } from 'react-router';
import { AppearanceSettings, NotificationPreferences } from '../frame';
import { ScreenPlaceholder } from './placeholder';

const TABS = ['billing', 'appearance', 'models', 'profile', 'agent', 'notifications'] as const;

export function SettingsView() {
  const [params] = useSearchParams();
  const navigate = useNavigate();
  const asked = params.get('tab');
  useEffect(() => {
    if (asked === 'account') navigate('/profile', { replace: true });
    else if (asked === 'api-mode') navigate('/settings/providers', { replace: true });
  }, [asked, navigate]);
  const tab = (TABS as readonly string[]).includes(asked ?? '') ? asked : 'billing';
  if (tab === 'appearance') return <AppearanceSettings key="appearance" />;
  if (tab === 'notifications') return <NotificationPreferences key="notifications" />;
  return (
    <ScreenPlaceholder
      key={tab}
      en="Settings: payment method, models, profile and the agent programme."
      nb="Innstillinger: betalingsvalg, modeller, profil og agentprogrammet."
    />
  );
}

export function ProvidersView() {
  return (
    <ScreenPlaceholder
      en="Providers: the AI providers, their models and your keys for them."
      nb="Leverandører: AI-leverandørene, modellene deres og nøklene dine til dem."
    />
  );
}

export function ProviderDetailView() {
  return (
    <ScreenPlaceholder
      en="Provider detail: the provider's model catalogue, your key and its balance."
      nb="Leverandørdetaljer: leverandørens modellkatalog, nøkkelen din og saldoen."
    />
  );
}

export function MyApiKeysView() {
  return (
    <ScreenPlaceholder
      en="My API Keys: add, test and revoke your own provider keys."
      nb="Mine API-nøkler: legg til, test og trekk tilbake egne leverandørnøkler."
    />
  );
}
