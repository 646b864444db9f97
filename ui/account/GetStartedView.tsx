// The welcome screen after the first sign-in: the two ways to pay, the choice, and the way on.
import { useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { ExternalLink, Gift, Key, LayoutDashboard, Sparkles, Wallet } from 'lucide-react';
import { useTranslation } from '../foundation/i18n';
import { useSettingsStore } from '../foundation/settingsStore';
import { openTamrikUserLink, TAMRIK_PATHS } from '../foundation/urls';
import { HonestSplitExplainer } from './HonestSplitExplainer';
import { ScreenTitleBar } from './ScreenTitleBar';
import { webHostName } from './webHost';

type Choice = 'credit' | 'api';

// Saves the customer type with billing; the frame hands it over.
export type SaveCustomerType = (type: Choice) => Promise<unknown>;

// Saves the choice and leaves the welcome screen; a failed save of the customer type does not stop it.
export async function continueWithChoice(
  choice: Choice,
  navigate: (path: string) => void,
  setCustomerType: SaveCustomerType,
): Promise<void> {
  try {
    await setCustomerType(choice);
  } catch (error) {
    console.warn('[welcome] setCustomerType failed:', error);
  }
  const store = useSettingsStore.getState();
  store.setApiMode(choice === 'api' ? 'own-key' : 'corvina-credits');
  store.setWelcomeCompleted(true);
  navigate(choice === 'api' ? '/my-api-keys' : '/chat');
}

function ChoiceCard(props: {
  chosen: boolean;
  colour: 'success' | 'accent';
  icon: ReactNode;
  title: string;
  body: string;
  badge?: string;
  onChoose(): void;
}) {
  const frame = props.chosen
    ? props.colour === 'success'
      ? 'border-2 border-corvina-success bg-corvina-success/5'
      : 'border-2 border-corvina-accent bg-corvina-accent/5'
    : 'border-2 border-corvina-light-border dark:border-corvina-dark-border';
  const iconColour = props.chosen
    ? props.colour === 'success'
      ? 'text-corvina-success'
      : 'text-corvina-accent'
    : 'text-corvina-light-muted dark:text-corvina-dark-muted';
  return (
    <button
      type="button"
      aria-pressed={props.chosen}
      onClick={props.onChoose}
      className={`flex-1 rounded-xl p-4 text-left ${frame}`}
    >
      <div className="mb-2 flex items-center gap-2">
        <span className={iconColour}>{props.icon}</span>
        <span className="font-semibold">{props.title}</span>
        {props.badge && (
          <span className="ml-auto rounded-full bg-corvina-success/15 px-2 py-0.5 text-xs text-corvina-success">
            {props.badge}
          </span>
        )}
      </div>
      <p className="text-sm text-corvina-light-muted dark:text-corvina-dark-muted">{props.body}</p>
    </button>
  );
}

export function GetStartedView({ setCustomerType }: { setCustomerType: SaveCustomerType }) {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const [choice, setChoice] = useState<Choice>('credit');
  const [saving, setSaving] = useState(false);
  const host = webHostName();

  const onContinue = async () => {
    setSaving(true);
    try {
      await continueWithChoice(choice, (path) => void navigate(path, { replace: true }), setCustomerType);
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="flex h-full flex-col bg-corvina-light-bg text-corvina-light-text dark:bg-corvina-dark-bg dark:text-corvina-dark-text">
      <ScreenTitleBar />
      <div className="flex-1 overflow-y-auto">
        <div className="mx-auto flex max-w-4xl flex-col gap-6 px-6 py-10">
          <header className="flex flex-col items-center gap-3 text-center">
            <div className="flex h-12 w-12 items-center justify-center rounded-xl bg-corvina-accent/10 text-corvina-accent">
              <Sparkles size={24} />
            </div>
            <h1 className="text-2xl font-semibold">{t('getStarted.title')}</h1>
            <p className="text-sm text-corvina-light-muted dark:text-corvina-dark-muted">{t('getStarted.subtitle')}</p>
          </header>
          <div className="grid gap-4 md:grid-cols-3">
            <div className="rounded-xl border border-corvina-light-border p-4 dark:border-corvina-dark-border">
              <div className="mb-2 flex items-center gap-2 font-semibold text-corvina-success">
                <Gift size={16} />
                {t('onboarding.creditBonusBadge')}
              </div>
              <p className="text-sm">{t('onboarding.creditBonusBody')}</p>
            </div>
            <div className="rounded-xl border border-corvina-light-border p-4 dark:border-corvina-dark-border">
              <div className="mb-2 flex items-center gap-2 font-semibold text-corvina-accent">
                <Gift size={16} />
                {t('onboarding.apiBonusBadge')}
              </div>
              <p className="text-sm">{t('onboarding.apiBonusBody')}</p>
            </div>
            <HonestSplitExplainer variant="compact" />
          </div>
          <div className="rounded-xl border border-corvina-light-border bg-corvina-light-surface p-4 dark:border-corvina-dark-border dark:bg-corvina-dark-surface">
            <h2 className="mb-3 font-semibold">{t('getStarted.benefitsHeader')}</h2>
            <ul className="flex flex-col gap-2 text-sm">
              {[
                [<LayoutDashboard key="d" size={16} />, t('getStarted.benefitDashboard').replace('{host}', host)],
                [<Wallet key="w" size={16} />, t('getStarted.benefitCredits')],
                [<Key key="k" size={16} />, t('getStarted.benefitByok')],
              ].map(([icon, text]) => (
                <li key={String(text)} className="flex items-start gap-2">
                  <span className="mt-0.5 text-corvina-accent">{icon}</span>
                  <span>{text}</span>
                </li>
              ))}
            </ul>
          </div>
          <h2 className="font-semibold">{t('getStarted.pickPaymentHeader')}</h2>
          <div className="flex flex-col gap-4 md:flex-row">
            <ChoiceCard
              chosen={choice === 'credit'}
              colour="success"
              icon={<Wallet size={18} />}
              title={t('getStarted.payCreditTitle')}
              body={t('getStarted.payCreditBody')}
              badge={t('getStarted.payCreditBadge')}
              onChoose={() => setChoice('credit')}
            />
            <ChoiceCard
              chosen={choice === 'api'}
              colour="accent"
              icon={<Key size={18} />}
              title={t('getStarted.payApiTitle')}
              body={t('getStarted.payApiBody')}
              onChoose={() => setChoice('api')}
            />
          </div>
          <button
            type="button"
            data-testid="welcome-continue"
            disabled={saving}
            onClick={() => void onContinue()}
            className="rounded-lg bg-corvina-accent px-4 py-3 font-medium text-white hover:opacity-90 disabled:opacity-60"
          >
            {saving ? t('getStarted.continuing') : t('getStarted.continueCta')}
          </button>
          <button
            type="button"
            onClick={() => void openTamrikUserLink(TAMRIK_PATHS.dashboard)}
            className="flex items-center justify-center gap-2 text-sm text-corvina-accent hover:underline"
          >
            {t('getStarted.openDashboard').replace('{host}', host)}
            <ExternalLink size={14} />
          </button>
          <p className="text-center text-xs text-corvina-light-muted dark:text-corvina-dark-muted">
            {t('common.copyright')}
          </p>
        </div>
      </div>
    </div>
  );
}
