import { useTranslation } from '../../foundation/i18n';
import { useSettingsStore } from '../../foundation/settingsStore';
import { palette } from '../../foundation/palette';

function OptionCard(props: {
  selected: boolean;
  tone: 'success' | 'warning';
  title: string;
  description: string;
  onClick: () => void;
}) {
  const tone =
    props.tone === 'success'
      ? {
          text: palette.success,
          border: 'border-corvina-success',
          tint: 'bg-corvina-success/10',
          dot: 'bg-corvina-success',
          hover: 'hover:border-corvina-success/50',
        }
      : {
          text: palette.warning,
          border: 'border-corvina-warning',
          tint: 'bg-corvina-warning/10',
          dot: 'bg-corvina-warning',
          hover: 'hover:border-corvina-warning/50',
        };
  return (
    <button
      type="button"
      role="radio"
      aria-checked={props.selected}
      onClick={props.onClick}
      className={`flex flex-1 items-start gap-3 rounded-lg border p-4 text-left transition-colors ${
        props.selected ? `${tone.border} ${tone.tint}` : `${palette.border} ${tone.hover}`
      }`}
    >
      <span
        className={`mt-1 flex h-4 w-4 shrink-0 items-center justify-center rounded-full border ${
          props.selected ? tone.border : palette.border
        }`}
        aria-hidden
      >
        {props.selected && <span className={`h-2 w-2 rounded-full ${tone.dot}`} />}
      </span>
      <span>
        <span className={`block font-semibold ${props.selected ? tone.text : ''}`}>{props.title}</span>
        <span className={`mt-1 block text-sm ${palette.muted}`}>{props.description}</span>
      </span>
    </button>
  );
}

// How requests of a customer paying with own keys are routed: through the proxy or straight to the provider.
export function RoutingModeSettings() {
  const { t } = useTranslation();
  const useProxy = useSettingsStore((s) => s.useProxy);
  const setUseProxy = useSettingsStore((s) => s.setUseProxy);
  return (
    <section className={`rounded-xl border p-5 ${palette.border}`} data-testid="routing-mode">
      <div className={`text-[11px] font-semibold uppercase tracking-wider ${palette.muted}`}>
        {t('settings.routingMode')}
      </div>
      <h3 className="mt-1 text-lg font-semibold">{t('settings.routingHeading')}</h3>
      <p className={`mt-1 text-sm ${palette.muted}`}>{t('settings.routingDesc')}</p>
      <div className="mt-4 flex flex-col gap-3 sm:flex-row" role="radiogroup" aria-label={t('settings.routingMode')}>
        <OptionCard
          selected={useProxy}
          tone="success"
          title={t('settings.routingViaCorvina')}
          description={t('settings.routingViaCorvinaDesc')}
          onClick={() => setUseProxy(true)}
        />
        <OptionCard
          selected={!useProxy}
          tone="warning"
          title={t('settings.routingDirect')}
          description={t('settings.routingDirectDesc')}
          onClick={() => setUseProxy(false)}
        />
      </div>
    </section>
  );
}
