// The scaling proof at the top of the token analytics: context size per message against a projection
// without compression; before the first memory point, the welcome call-to-action in its place.
import { ArrowRight, KeyRound, Sparkles, TriangleExclamationPoint, Wallet, type LucideIcon } from 'lucide-react';
import {
  CartesianGrid,
  Legend,
  Line,
  LineChart,
  ReferenceLine,
  ResponsiveContainer,
  Tooltip,
  XAxis,
  YAxis,
} from 'recharts';
import { useNavigate } from 'react-router';
import type { Message } from '../foundation/data/rows';
import { useTranslation } from '../foundation/i18n';
import { useBillingSettings } from '../billing';
import { useChatStore } from '../foundation/chatStore';
import { useSettingsStore } from '../foundation/settingsStore';
import { chartTheme, SERIES, tooltipStyle } from './chartTheme';
import { memoryTick, scalingProof, type MemoryPointInput } from './scalingProof';

const NO_POINTS: MemoryPointInput[] = [];
const NO_MESSAGES: Message[] = [];

export function ScalingProofCard() {
  const { t } = useTranslation();
  const theme = useSettingsStore((s) => s.theme);
  const points = useChatStore((s) => (s as { memoryPoints?: MemoryPointInput[] }).memoryPoints ?? NO_POINTS);
  const proof = scalingProof(points);
  const colours = chartTheme(theme);
  return (
    <section
      className="rounded-lg border border-corvina-light-border p-4 dark:border-corvina-dark-border"
      data-testid="scaling-proof"
    >
      <div className="flex items-start justify-between gap-4">
        <div>
          <h2 className="font-semibold">{t('scalingProof.title')}</h2>
          <p className="text-sm text-corvina-light-muted dark:text-corvina-dark-muted">{t('scalingProof.subtitle')}</p>
        </div>
        {proof.savingPct > 0 && (
          <div className="text-right">
            <div className="font-mono text-4xl font-bold text-corvina-success">{proof.savingPct}%</div>
            <div className="text-xs text-corvina-light-muted dark:text-corvina-dark-muted">
              {t('scalingProof.compareLabel')}
            </div>
          </div>
        )}
      </div>
      {proof.rows.length === 0 ? (
        <div className="flex h-[240px] items-center justify-center">
          <WelcomeCta />
        </div>
      ) : (
        <ResponsiveContainer width="100%" height={240}>
          <LineChart data={proof.rows} margin={{ top: 10, right: 20, bottom: 30, left: 40 }}>
            <CartesianGrid strokeDasharray="3 3" stroke={colours.grid} />
            <XAxis
              dataKey="message"
              tick={{ fontSize: 11, fill: colours.axis }}
              stroke={colours.axis}
              label={{
                value: t('scalingProof.turnAxis'),
                position: 'insideBottom',
                offset: -18,
                fontSize: 11,
                fill: colours.axis,
              }}
            />
            <YAxis
              tickFormatter={memoryTick}
              tick={{ fontSize: 11, fill: colours.axis }}
              stroke={colours.axis}
              label={{
                value: t('scalingProof.memoryAxis'),
                angle: -90,
                position: 'insideLeft',
                fontSize: 11,
                fill: colours.axis,
              }}
            />
            <Tooltip
              {...tooltipStyle(colours)}
              labelFormatter={(label) => `${t('scalingProof.turnAxis')}: ${String(label)}`}
              formatter={(value) => Number(value).toLocaleString()}
            />
            <Legend verticalAlign="top" height={28} iconType="line" wrapperStyle={{ fontSize: 11, paddingBottom: 4 }} />
            <Line
              type="monotone"
              dataKey="without"
              name={t('scalingProof.withoutLine')}
              stroke={SERIES.baseline}
              strokeWidth={2}
              strokeDasharray="5 4"
              dot={false}
              isAnimationActive={false}
            />
            <Line
              type="monotone"
              dataKey="yours"
              name={t('scalingProof.yourLine')}
              stroke={SERIES.primary}
              strokeWidth={2.5}
              dot={{ r: 3, fill: SERIES.primary }}
              isAnimationActive={false}
            />
            {proof.plateau !== null && (
              <ReferenceLine
                x={proof.plateau}
                stroke={SERIES.savings}
                strokeDasharray="2 2"
                label={{
                  value: t('scalingProof.plateauReached').replace('{n}', String(proof.plateau)),
                  position: 'top',
                  fontSize: 10,
                  fill: SERIES.savings,
                }}
              />
            )}
          </LineChart>
        </ResponsiveContainer>
      )}
    </section>
  );
}

type Problem = 'noCorvinaConnection' | 'zeroBalance' | 'noProviderKey';

const PROBLEMS: Record<
  Problem,
  { icon: LucideIcon; tone: string; title: string; body: string; fix: string; to: string }
> = {
  noCorvinaConnection: {
    icon: KeyRound,
    tone: 'text-corvina-warning',
    title: 'welcomeCta.noCorvinaTitle',
    body: 'welcomeCta.noCorvinaBody',
    fix: 'welcomeCta.fixGoToSettings',
    to: '/settings?tab=api-mode',
  },
  zeroBalance: {
    icon: Wallet,
    tone: 'text-corvina-danger',
    title: 'welcomeCta.zeroBalanceTitle',
    body: 'welcomeCta.zeroBalanceBody',
    fix: 'welcomeCta.fixBuyCredits',
    to: '/credit-balance',
  },
  noProviderKey: {
    icon: KeyRound,
    tone: 'text-corvina-warning',
    title: 'welcomeCta.noProviderKeyTitle',
    body: 'welcomeCta.noProviderKeyBody',
    fix: 'welcomeCta.fixGoToSettings',
    to: '/settings?tab=api-mode',
  },
};

export function welcomeProblem(state: {
  apiMode: string;
  isConnectedToTamrik: boolean;
  creditBalance: number;
  providerKeys: { active: boolean }[];
}): Problem | null {
  if (state.apiMode === 'corvina-credits') {
    if (!state.isConnectedToTamrik) return 'noCorvinaConnection';
    return state.creditBalance <= 0 ? 'zeroBalance' : null;
  }
  return state.providerKeys.some((key) => key.active) ? null : 'noProviderKey';
}

export function WelcomeCta() {
  const { t } = useTranslation();
  const navigate = useNavigate();
  const messages = useChatStore((s) => s.messages ?? NO_MESSAGES);
  const apiMode = useSettingsStore((s) => s.apiMode);
  const isConnectedToTamrik = useSettingsStore((s) => s.isConnectedToTamrik);
  const creditBalance = useSettingsStore((s) => s.creditBalance);
  const providerKeys = useSettingsStore((s) => s.providerKeys);
  const { lowBalanceCriticalUsd } = useBillingSettings();
  if (messages.some((message) => message.role === 'user')) return null;
  const problem = welcomeProblem({ apiMode, isConnectedToTamrik, creditBalance, providerKeys });

  if (problem) {
    const p = PROBLEMS[problem];
    const Icon = p.icon;
    return (
      <div className="flex max-w-md flex-col items-center gap-2 text-center">
        <div
          className={`flex h-12 w-12 items-center justify-center rounded-full bg-black/5 dark:bg-white/10 ${p.tone}`}
        >
          <Icon size={20} />
        </div>
        <div className={`font-semibold ${p.tone}`}>{t(p.title)}</div>
        <p className="text-sm">{t(p.body)}</p>
        <button
          type="button"
          className="flex items-center gap-2 rounded-md bg-corvina-accent px-3 py-1.5 text-sm text-white"
          onClick={() => navigate(p.to)}
        >
          {t(p.fix)}
          <ArrowRight size={14} />
        </button>
      </div>
    );
  }

  const lowHeadsUp =
    apiMode === 'corvina-credits' &&
    lowBalanceCriticalUsd !== null &&
    creditBalance > 0 &&
    creditBalance < lowBalanceCriticalUsd;
  const send = () => {
    const store = useChatStore.getState() as {
      setPendingSeedPrompt?: (seed: { text: string; autoSend: boolean }) => void;
    };
    store.setPendingSeedPrompt?.({ text: t('scalingProof.welcomePrompt'), autoSend: true });
    navigate('/chat');
  };
  return (
    <div className="flex flex-col items-center gap-2 text-center">
      <p className="text-sm text-corvina-light-muted dark:text-corvina-dark-muted">
        {t('scalingProof.waitingForData')}
      </p>
      <button
        type="button"
        className="group flex items-center gap-2 rounded-full bg-gradient-to-r from-corvina-success to-corvina-accent px-5 py-2 font-semibold text-white shadow transition hover:scale-[1.02] hover:shadow-lg"
        onClick={send}
      >
        <Sparkles size={16} className="transition group-hover:rotate-12" />
        {t('scalingProof.sendWelcomeCta')}
      </button>
      <p className="text-xs text-corvina-light-muted dark:text-corvina-dark-muted">
        {t('scalingProof.sendWelcomeHint')}
      </p>
      {lowHeadsUp && (
        <p className="flex items-center gap-1 text-xs text-corvina-warning">
          <TriangleExclamationPoint size={12} />
          {t('welcomeCta.lowBalanceHeadsUp')}
        </p>
      )}
    </div>
  );
}
