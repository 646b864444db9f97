// The Green AI view (route /green-ai): what compression saves in energy, water, CO₂ and trees, for the
// user's own saved tokens or as a live projection of a year at a chosen scale.
import {
  Bath,
  BatteryCharging,
  Car,
  ChevronDown,
  ChevronUp,
  Cloud,
  Droplets,
  ExternalLink,
  GlassWater,
  House,
  Leaf,
  MessageSquarePlus,
  Plane,
  Server,
  ShieldCheck,
  Sparkles,
  Zap,
  type LucideIcon,
} from 'lucide-react';
import { useEffect, useMemo, useState, type ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { useTranslation } from '../foundation/i18n';
import { useChatStore } from '../foundation/chatStore';
import { HonestSplitExplainer } from '../account/HonestSplitExplainer';
import { getWebBase } from '../foundation/urls';
import {
  annualTreesText,
  compressionPercentText,
  DEFAULT_REQUESTS_PER_DAY,
  DEFAULT_TOKENS_PER_REQUEST,
  energyBars,
  fill,
  heroCo2,
  personalCo2Text,
  personalEnergyText,
  personalFigures,
  personalTreesText,
  personalWaterText,
  REQUESTS_SLIDER,
  scaleFigures,
  serversSpared,
  TOKENS_SLIDER,
  type SliderSpec,
} from './greenAiFigures';
import {
  computeEquivalents,
  formatInteger,
  formatScaledQuantity,
  getFormulas,
  useAnimatedNumber,
  type GreenAiFormulas,
} from './greenAiFormulas';

type Mode = 'personal' | 'scale';

const muted = 'text-corvina-light-muted dark:text-corvina-dark-muted';
const surface =
  'rounded-xl border border-corvina-light-border bg-corvina-light-surface dark:border-corvina-dark-border dark:bg-corvina-dark-surface';

const webHost = () => {
  try {
    return new URL(getWebBase()).host;
  } catch {
    return '';
  }
};

export function ModeToggle({
  active,
  options,
  onChange,
}: {
  active: Mode;
  options: { key: Mode; label: string }[];
  onChange: (key: Mode) => void;
}) {
  return (
    <div
      role="group"
      className="flex overflow-hidden rounded-md border border-corvina-light-border text-xs dark:border-corvina-dark-border"
    >
      {options.map((option) => (
        <button
          key={option.key}
          type="button"
          aria-pressed={option.key === active}
          onClick={() => onChange(option.key)}
          className={`px-3 py-1.5 ${option.key === active ? 'bg-corvina-accent text-white' : ''}`}
        >
          {option.label}
        </button>
      ))}
    </div>
  );
}

export function HeroChip({ icon: Icon, text }: { icon: LucideIcon; text: string }) {
  return (
    <span className="flex items-center gap-1.5 rounded-full bg-white/20 px-3 py-1 text-xs">
      <Icon size={14} />
      {text}
    </span>
  );
}

export function SectionCard({
  title,
  subtitle,
  right,
  children,
}: {
  title: string;
  subtitle?: string;
  right?: ReactNode;
  children: ReactNode;
}) {
  return (
    <section className={`${surface} p-5`}>
      <div className="mb-3 flex items-start justify-between gap-3">
        <div>
          <h2 className="font-semibold">{title}</h2>
          {subtitle && <p className={`text-xs ${muted}`}>{subtitle}</p>}
        </div>
        {right}
      </div>
      {children}
    </section>
  );
}

export function SimulatorSlider({
  label,
  value,
  display,
  spec,
  onChange,
}: {
  label: string;
  value: number;
  display: string;
  spec: SliderSpec;
  onChange: (value: number) => void;
}) {
  return (
    <label className="flex flex-col gap-1 text-sm">
      <span className="flex justify-between">
        <span>{label}</span>
        <span className="font-mono text-corvina-accent">{display}</span>
      </span>
      <input
        type="range"
        min={spec.min}
        max={spec.max}
        step={spec.step}
        value={value}
        aria-label={label}
        onChange={(event) => onChange(Number(event.target.value))}
        className="accent-corvina-accent"
      />
    </label>
  );
}

interface StatLook {
  icon: LucideIcon;
  colour: string;
  ring: string;
}

const LOOKS = {
  energy: { icon: Zap, colour: 'text-yellow-500', ring: 'bg-yellow-500/15' },
  water: { icon: Droplets, colour: 'text-blue-500', ring: 'bg-blue-500/15' },
  co2: { icon: Cloud, colour: 'text-slate-500 dark:text-slate-400', ring: 'bg-slate-500/15' },
  trees: { icon: Leaf, colour: 'text-corvina-success', ring: 'bg-corvina-success/15' },
} satisfies Record<string, StatLook>;

export function PersonalStatTile({
  look,
  label,
  value,
  unit,
}: {
  look: StatLook;
  label: string;
  value: string;
  unit: string;
}) {
  const Icon = look.icon;
  return (
    <div className={`${surface} flex flex-col gap-2 p-4`}>
      <span className={`flex size-9 items-center justify-center rounded-full ${look.ring} ${look.colour}`}>
        <Icon size={18} />
      </span>
      <span className={`text-xs ${muted}`}>{label}</span>
      <span className={`font-mono text-lg font-semibold ${look.colour}`}>
        {value}
        {unit && ` ${unit}`}
      </span>
    </div>
  );
}

export function AnnualStatCard({
  look,
  label,
  value,
  unit,
  note,
}: {
  look: StatLook;
  label: string;
  value: string;
  unit: string;
  note: string;
}) {
  const Icon = look.icon;
  return (
    <div
      className={`${surface} flex flex-col gap-1 p-4 transition duration-200 hover:-translate-y-0.5 hover:shadow-lg`}
    >
      <span className={`flex size-9 items-center justify-center rounded-full ${look.ring} ${look.colour}`}>
        <Icon size={18} />
      </span>
      <span className={`text-xs font-semibold uppercase tracking-wide ${muted}`}>{label}</span>
      <span className="text-3xl font-bold tabular-nums">
        {value}
        {unit && <span className="ml-1 text-base font-medium">{unit}</span>}
      </span>
      <span className={`text-xs ${muted}`}>{note}</span>
    </div>
  );
}

const TONES = {
  emerald: 'bg-emerald-500/15 text-emerald-500',
  amber: 'bg-amber-500/15 text-amber-500',
  sky: 'bg-sky-500/15 text-sky-500',
  blue: 'bg-blue-500/15 text-blue-500',
  cyan: 'bg-cyan-500/15 text-cyan-500',
  lime: 'bg-lime-500/15 text-lime-600',
};

export function EquivalentTile({
  icon: Icon,
  text,
  tone,
}: {
  icon: LucideIcon;
  text: string;
  tone: keyof typeof TONES;
}) {
  return (
    <div className="flex items-center gap-3 text-sm">
      <span className={`flex size-9 shrink-0 items-center justify-center rounded-lg ${TONES[tone]}`}>
        <Icon size={18} />
      </span>
      <span>{text}</span>
    </div>
  );
}

export function EnergyComparisonBars({
  labels,
  values,
  unit,
  reduction,
  locale,
  secondPct,
}: {
  labels: [string, string];
  values: [number, number];
  unit: string;
  reduction: string;
  locale: string;
  secondPct: number;
}) {
  const widths = [100, secondPct];
  const fills = ['bg-gradient-to-r from-orange-400 to-red-500', 'bg-gradient-to-r from-emerald-400 to-emerald-600'];
  return (
    <div className="flex flex-col gap-3" data-testid="green-comparison">
      {labels.map((label, i) => (
        <div key={label} className="flex flex-col gap-1 text-sm">
          <span className="flex justify-between">
            <span>{label}</span>
            <span className="font-mono">
              {formatInteger(values[i], locale)} {unit}
            </span>
          </span>
          <div className="h-3 overflow-hidden rounded-full bg-corvina-light-border dark:bg-corvina-dark-border">
            <div
              className={`h-full rounded-full transition-[width] duration-500 ${fills[i]}`}
              style={{ width: `${widths[i]}%` }}
            />
          </div>
        </div>
      ))}
      <p className="flex items-center gap-1.5 text-sm text-corvina-success">
        <Sparkles size={14} />
        {reduction}
      </p>
    </div>
  );
}

export function MethodBullet({ text }: { text: string }) {
  return (
    <li className="flex gap-2 text-sm">
      <span className="text-corvina-success">▸</span>
      <span>{text}</span>
    </li>
  );
}

export function GreenAiView() {
  const { t, language } = useTranslation();
  const locale = language === 'nb' ? 'nb-NO' : 'en-US';
  const navigate = useNavigate();
  const totalTokensSaved = useChatStore((s) => s.totalTokensSaved);
  const conversationCount = useChatStore((s) => s.conversations.length);
  const [formulas, setFormulas] = useState<GreenAiFormulas | null>(null);
  const [requestsPerDay, setRequestsPerDay] = useState(DEFAULT_REQUESTS_PER_DAY);
  const [tokensPerRequest, setTokensPerRequest] = useState(DEFAULT_TOKENS_PER_REQUEST);
  const [methodologyOpen, setMethodologyOpen] = useState(false);
  const [mode, setMode] = useState<Mode>('personal');

  useEffect(() => {
    let open = true;
    void getFormulas().then((read) => open && setFormulas(read));
    return () => {
      open = false;
    };
  }, []);

  // A user without savings always sees the projection (set while rendering, so no frame shows the other).
  if (totalTokensSaved === 0 && mode !== 'scale') setMode('scale');

  const hasSavings = totalTokensSaved > 0;
  const personal = useMemo(
    () => (formulas ? personalFigures(totalTokensSaved, formulas) : null),
    [formulas, totalTokensSaved],
  );
  const scale = useMemo(
    () => (formulas ? scaleFigures(requestsPerDay, tokensPerRequest, formulas) : null),
    [formulas, requestsPerDay, tokensPerRequest],
  );
  const showPersonal = mode === 'personal' && hasSavings;
  const shown = showPersonal && personal ? personal : scale;
  const equivalents = useMemo(() => (shown ? computeEquivalents(shown) : null), [shown]);

  const co2 = useAnimatedNumber(shown?.co2Kg ?? 0);
  const kwh = useAnimatedNumber(shown?.kwh ?? 0);
  const litres = useAnimatedNumber(shown?.waterL ?? 0);
  const trees = useAnimatedNumber(showPersonal && personal ? personal.treeYears : (scale?.trees ?? 0));

  if (!formulas || !scale || !equivalents) {
    return <p className={`flex h-full items-center justify-center text-sm ${muted}`}>{t('greenAi.loading')}</p>;
  }

  const pct = compressionPercentText(formulas);
  const spared = serversSpared(scale, formulas);
  const bars = energyBars(scale);
  const hero = heroCo2(co2, locale);
  const count = (n: number) => formatInteger(n, locale);
  const scaled = (value: number, unit: 'kWh' | 'kg' | 'L') => formatScaledQuantity(value, unit);
  const water = scaled(litres, 'L');
  const carbon = scaled(co2, 'kg');
  const energy = scaled(kwh, 'kWh');

  return (
    <div className="mx-auto flex max-w-5xl flex-col gap-5 p-6" data-testid="green-ai">
      <header className="flex flex-wrap items-start justify-between gap-3">
        <div>
          <h1 className="flex items-center gap-2 text-2xl font-bold">
            <Leaf size={18} className="text-corvina-success" />
            {t('greenAi.title')}
          </h1>
          <p className={`text-sm ${muted}`}>{t('greenAi.subtitle')}</p>
        </div>
        {hasSavings && (
          <ModeToggle
            active={mode}
            onChange={setMode}
            options={[
              { key: 'personal', label: t('greenAi.counterPersonal') },
              { key: 'scale', label: t('greenAi.counterScale') },
            ]}
          />
        )}
      </header>

      <section
        className="relative overflow-hidden rounded-2xl p-6 text-white"
        style={{ background: 'linear-gradient(135deg, #059669 0%, #34d399 60%, #10b981 100%)' }}
        data-testid="green-hero"
      >
        <span className="pointer-events-none absolute -top-16 -right-16 size-56 rounded-full bg-white/10" />
        <span className="pointer-events-none absolute -bottom-20 -left-20 size-64 rounded-full bg-white/10" />
        <div className="relative flex flex-col gap-2">
          <p className="text-xs uppercase tracking-[0.2em]">
            {t(mode === 'scale' ? 'greenAi.heroEyebrowScale' : 'greenAi.heroEyebrow')}
          </p>
          {mode === 'personal' && !hasSavings ? (
            <p className="text-lg">{t('greenAi.heroNoData')}</p>
          ) : (
            <>
              <p className="text-sm">
                {t(mode === 'scale' ? 'greenAi.heroValuePrefixScale' : 'greenAi.heroValuePrefixSaved')}
              </p>
              <p className="text-5xl font-bold tabular-nums" data-testid="green-hero-co2">
                {hero.text}
                {hero.withUnitText && <span className="ml-2 text-2xl font-semibold">{t('greenAi.heroValueUnit')}</span>}
              </p>
              <p className="text-sm">{t(mode === 'scale' ? 'greenAi.heroSubScale' : 'greenAi.heroSub')}</p>
              <div className="mt-2 flex flex-wrap gap-2">
                <HeroChip icon={Car} text={fill(t('greenAi.heroEquivCar'), 'n', count(equivalents.carKm))} />
                <HeroChip
                  icon={BatteryCharging}
                  text={fill(t('greenAi.heroEquivPhone'), 'n', count(equivalents.phoneCharges))}
                />
              </div>
            </>
          )}
        </div>
      </section>

      <SectionCard title={t('greenAi.simulatorTitle')} subtitle={t('greenAi.simulatorSubtitle')}>
        <div className="grid gap-4 md:grid-cols-2">
          <SimulatorSlider
            label={t('greenAi.requestsPerDayLabel')}
            value={requestsPerDay}
            display={count(requestsPerDay)}
            spec={REQUESTS_SLIDER}
            onChange={setRequestsPerDay}
          />
          <SimulatorSlider
            label={t('greenAi.tokensPerRequestLabel')}
            value={tokensPerRequest}
            display={count(tokensPerRequest)}
            spec={TOKENS_SLIDER}
            onChange={setTokensPerRequest}
          />
        </div>
        <p className="mt-3 flex items-center gap-1.5 text-sm" data-testid="green-compression">
          <Sparkles size={14} className="text-corvina-accent" />
          {t('greenAi.compressionAt')} <span className="font-semibold text-corvina-accent">{pct}%</span>{' '}
          {t('greenAi.compressionExplain')}
        </p>
      </SectionCard>

      <HonestSplitExplainer variant="full" />

      {showPersonal && personal && (
        <div className="flex flex-col gap-2" data-testid="green-personal">
          <div className="grid grid-cols-2 gap-3 lg:grid-cols-4">
            <PersonalStatTile
              look={LOOKS.energy}
              label={t('greenAi.personalEnergy')}
              {...personalEnergyText(personal.kwh, locale)}
            />
            <PersonalStatTile
              look={LOOKS.water}
              label={t('greenAi.personalWater')}
              {...personalWaterText(personal.waterL, locale)}
            />
            <PersonalStatTile
              look={LOOKS.co2}
              label={t('greenAi.personalCo2')}
              {...personalCo2Text(personal.co2Kg, locale)}
            />
            <PersonalStatTile
              look={LOOKS.trees}
              label={t('greenAi.personalTreesEquiv')}
              value={personalTreesText(personal.treeYears, locale)}
              unit=""
            />
          </div>
          <p className={`text-xs ${muted}`}>
            {fill(
              fill(t('greenAi.personalSubtitle'), 'tokens', count(totalTokensSaved)),
              'chats',
              count(conversationCount),
            )}
          </p>
        </div>
      )}

      <h2 className={`text-xs font-semibold uppercase tracking-wide ${muted}`}>
        {t(showPersonal ? 'greenAi.personalTitle' : 'greenAi.annualTitle')}
      </h2>
      <div className="grid grid-cols-2 gap-3 lg:grid-cols-4" data-testid="green-annual">
        <AnnualStatCard
          look={LOOKS.trees}
          label={t('greenAi.trees')}
          note={t('greenAi.treesNote')}
          value={annualTreesText(trees, locale)}
          unit=""
        />
        <AnnualStatCard
          look={LOOKS.water}
          label={t('greenAi.water')}
          note={t('greenAi.waterNote')}
          value={water.value}
          unit={water.unit}
        />
        <AnnualStatCard
          look={LOOKS.co2}
          label={t('greenAi.co2')}
          note={t('greenAi.co2Note')}
          value={carbon.value}
          unit={carbon.unit}
        />
        <AnnualStatCard
          look={LOOKS.energy}
          label={t('greenAi.electricity')}
          note={t('greenAi.electricityNote')}
          value={energy.value}
          unit={energy.unit}
        />
      </div>

      <SectionCard title={t('greenAi.comparisonTitle')}>
        <EnergyComparisonBars
          labels={[t('greenAi.barWithoutLabel'), t('greenAi.barWithLabel')]}
          values={[bars.withoutKwh, bars.withKwh]}
          secondPct={bars.withPct}
          unit="kWh / år"
          reduction={fill(t('greenAi.reduction'), 'pct', pct)}
          locale={locale}
        />
      </SectionCard>

      <SectionCard title={t('greenAi.equivalentsTitle')}>
        <div className="grid gap-3 sm:grid-cols-2 lg:grid-cols-3" data-testid="green-equivalents">
          {(
            [
              ['greenAi.equivCarYears', equivalents.cars, Car, 'emerald'],
              ['greenAi.equivHomes', equivalents.homes, House, 'amber'],
              ['greenAi.equivFlights', equivalents.flights, Plane, 'sky'],
              ['greenAi.equivShowers', equivalents.showers, Bath, 'blue'],
              ['greenAi.equivBottles', equivalents.bottles, GlassWater, 'cyan'],
              ['greenAi.equivEvCharges', equivalents.evCharges, BatteryCharging, 'lime'],
            ] as const
          ).map(([key, value, icon, tone]) => (
            <EquivalentTile key={key} icon={icon} tone={tone} text={fill(t(key), 'n', count(value))} />
          ))}
        </div>
      </SectionCard>

      <SectionCard title={t('greenAi.serversTitle')}>
        <div className="grid w-fit grid-cols-8 gap-1.5" data-testid="green-servers">
          {Array.from({ length: formulas.serversPerFigure }, (_, i) => (
            <span
              key={i}
              title={t(i < spared ? 'greenAi.serverSaved' : 'greenAi.serverNeeded')}
              data-saved={i < spared}
              className={`flex size-8 items-center justify-center rounded-md border transition-colors duration-300 ${
                i < spared
                  ? 'border-corvina-success/50 bg-corvina-success/15 text-corvina-success'
                  : `border-corvina-light-border dark:border-corvina-dark-border ${muted}`
              }`}
            >
              <Server size={16} />
            </span>
          ))}
        </div>
        <p className="mt-3 text-sm">
          <span className="font-bold text-corvina-success">{spared}</span> / {formulas.serversPerFigure}{' '}
          {t('greenAi.serversCaptionA')} <span className="text-corvina-success">{t('greenAi.serversCaptionB')}</span>
        </p>
      </SectionCard>

      <SectionCard
        title={t('greenAi.methodologyTitle')}
        right={
          <button
            type="button"
            onClick={() => setMethodologyOpen((open) => !open)}
            className="flex items-center gap-1 text-sm text-corvina-accent hover:underline"
          >
            {t(methodologyOpen ? 'greenAi.methodologyToggleHide' : 'greenAi.methodologyToggle')}
            {methodologyOpen ? <ChevronUp size={14} /> : <ChevronDown size={14} />}
          </button>
        }
      >
        {methodologyOpen ? (
          <div className="flex flex-col gap-3">
            <ul className="flex flex-col gap-1.5">
              {(['methodEnergy', 'methodWater', 'methodCo2', 'methodTrees'] as const).map((key) => (
                <MethodBullet key={key} text={t(`greenAi.${key}`)} />
              ))}
              <MethodBullet text={fill(t('greenAi.methodCompression'), 'pct', pct)} />
            </ul>
            <hr className="border-corvina-light-border dark:border-corvina-dark-border" />
            <h3 className="text-sm font-semibold">{t('greenAi.sourcesTitle')}</h3>
            <ol className={`list-decimal pl-5 text-xs ${muted}`}>
              {[1, 2, 3, 4, 5].map((n) => (
                <li key={n}>{t(`greenAi.source${n}`)}</li>
              ))}
            </ol>
          </div>
        ) : (
          <p className={`flex items-center gap-1.5 text-sm ${muted}`}>
            <ShieldCheck size={16} className="text-corvina-success" />
            {t('greenAi.verifiedByResearch')}
          </p>
        )}
      </SectionCard>

      <section className="rounded-xl border border-corvina-accent/40 bg-corvina-accent/10 p-5">
        <h2 className="font-semibold">{t('greenAi.ctaTitle')}</h2>
        <p className={`text-sm ${muted}`}>{t('greenAi.ctaSubtitle')}</p>
        <button
          type="button"
          onClick={() => void navigate('/chat')}
          className="mt-3 flex items-center gap-2 rounded-md bg-corvina-accent px-3 py-1.5 text-sm font-medium text-white"
        >
          <MessageSquarePlus size={16} />
          {t('greenAi.ctaButton')}
        </button>
      </section>

      <p className={`flex items-center gap-1.5 text-xs ${muted}`}>
        <ExternalLink size={12} />
        {fill(t('greenAi.basedOnFormulas'), 'host', webHost())}
      </p>
    </div>
  );
}
