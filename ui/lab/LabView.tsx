// The lab screen: choose a built-in test, read what it does and costs, run or cancel it, and read
// its live output, verdict, chart, metrics and recent runs.
import { useEffect, useMemo, useRef, useState } from 'react';
import {
  ChevronDown,
  CircleCheck,
  CircleX,
  Clock,
  Code,
  Download,
  FlaskConical,
  History,
  Info,
  Loader2,
  Play,
  SlidersHorizontal,
  Square,
  Target,
  Zap,
} from 'lucide-react';
import { CartesianGrid, Legend, Line, LineChart, ResponsiveContainer, Tooltip, XAxis, YAxis } from 'recharts';
import { useCurrencyFormatter } from '../foundation/currency';
import { loadSetting } from '../foundation/data/settingsRows';
import { useTranslation } from '../foundation/i18n/useTranslation';
import { useModelStore } from '../models';
import { useSettingsStore } from '../foundation/settingsStore';
import { exportLabRun } from './exportRun';
import { useLabStore } from './labStore';
import { getBuiltInTest } from './registry';
import {
  getLabTests,
  listRecentRuns,
  runLabTest,
  type LabRunResult,
  type LabRunSummary,
  type LabTestDefinition,
} from './runner';
import {
  chartDataOf,
  formatMetricValue,
  formatModelOption,
  MODEL_OPTION_HEADER,
  overrideModels,
  verdictText,
} from './viewModel';
import { errorText } from '../foundation/errorText';
import { ScreenFrame } from '../foundation/view/ScreenFrame';

const ICONS = { 'flask-conical': FlaskConical, target: Target, zap: Zap, 'sliders-horizontal': SlidersHorizontal };

function LabTestIcon({ name }: { name: string | null }) {
  const Icon = (name && ICONS[name as keyof typeof ICONS]) || FlaskConical;
  return <Icon size={16} className="shrink-0 text-corvina-accent" aria-hidden />;
}

const CHART_THEME = {
  dark: { grid: '#21262d', axis: '#7d8590', tooltipBg: '#161b22', tooltipText: '#e6edf3' },
  light: { grid: '#d0d7de', axis: '#656d76', tooltipBg: '#fff', tooltipText: '#1f2328' },
};

const seconds = (ms: number) => `${(ms / 1000).toFixed(2)}s`;

type SourceTab = 'test' | 'helpers' | 'types';
interface ShownResult extends LabRunResult {
  testId: string;
  testName: string;
}

export function LabView() {
  const { t, language } = useTranslation();
  const locale = language === 'nb' ? 'nb-NO' : 'en-US';
  const theme = useSettingsStore((s) => s.theme);
  const apiMode = useSettingsStore((s) => s.apiMode);
  const providerKeys = useSettingsStore((s) => s.providerKeys);
  const models = useModelStore((s) => s.models);
  const { formatCostPrecise } = useCurrencyFormatter();
  const { isRunning, output, selectedTestId, setRunning, setOutput, setSelectedTestId, beginRun, endRun, cancelRun } =
    useLabStore();

  // Loaded values are kept with what they were loaded for, so a change of language or test shows
  // nothing stale while its own answer is on the way.
  const [catalogue, setCatalogue] = useState<{
    language: string;
    list: LabTestDefinition[];
    readiness: Record<string, boolean>;
  } | null>(null);
  const [listOpen, setListOpen] = useState(false);
  const [recent, setRecent] = useState<{ testId: string; runs: LabRunSummary[] } | null>(null);
  const [script, setScript] = useState<{ testId: string; path: string } | null>(null);
  const [result, setResult] = useState<ShownResult | null>(null);
  const [source, setSource] = useState<{ testId: string; tab: SourceTab } | null>(null);
  const [modelOverride, setModelOverride] = useState('');
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // The catalogue, on opening and at every change of language.
  useEffect(() => {
    let current = true;
    void (async () => {
      let list: LabTestDefinition[];
      const ready: Record<string, boolean> = {};
      try {
        list = await getLabTests(language);
        for (const definition of list) {
          if (definition.runner === 'node-script' && definition.scriptPathKey) {
            try {
              ready[definition.id] = Boolean(await loadSetting(definition.scriptPathKey));
            } catch {
              ready[definition.id] = false;
            }
          } else {
            ready[definition.id] = true;
          }
        }
      } catch {
        list = [];
      }
      if (!current) return;
      setCatalogue({ language, list, readiness: ready });
      const store = useLabStore.getState();
      if (!store.selectedTestId && list.length > 0) {
        store.setSelectedTestId((list.find((d) => ready[d.id]) ?? list[0]).id);
      }
    })();
    return () => {
      current = false;
    };
  }, [language]);

  const loading = catalogue?.language !== language;
  const definitions = catalogue?.list ?? [];
  const readiness = catalogue?.readiness ?? {};
  const currentTest = definitions.find((d) => d.id === selectedTestId) ?? definitions[0] ?? null;
  const builtIn = currentTest ? getBuiltInTest(currentTest.id) : undefined;
  const choices = useMemo(
    () => overrideModels(models, apiMode, providerKeys, locale),
    [models, apiMode, providerKeys, locale],
  );

  // The current test's recent runs and script path; the source panel closes.
  const currentId = currentTest?.id ?? null;
  const currentScriptKey = currentTest?.scriptPathKey ?? null;
  useEffect(() => {
    if (!currentId) return;
    let current = true;
    listRecentRuns(currentId, 5).then(
      (runs) => current && setRecent({ testId: currentId, runs }),
      () => current && setRecent({ testId: currentId, runs: [] }),
    );
    const loadPath = currentScriptKey ? loadSetting(currentScriptKey).catch(() => null) : Promise.resolve(null);
    void loadPath.then((path) => current && setScript({ testId: currentId, path: path ?? '' }));
    return () => {
      current = false;
    };
  }, [currentId, currentScriptKey]);

  const recentRuns = recent?.testId === currentId ? recent.runs : [];
  const scriptPath = script?.testId === currentId ? script.path : '';
  // The source panel closes and returns to the test tab whenever another test is chosen.
  const sourceShown = source !== null && source.testId === currentId;
  const sourceTab = sourceShown ? source.tab : 'test';
  const setSourceTab = (tab: SourceTab) => currentId && setSource({ testId: currentId, tab });

  async function run() {
    if (!currentTest || useLabStore.getState().isRunning) return;
    const test = currentTest;
    setRunning(true);
    setOutput('');
    setResult(null);
    const signal = beginRun();
    let live = '';
    try {
      const outcome = await runLabTest(test, {
        scriptPath,
        signal,
        modelOverride: modelOverride || undefined,
        onLog: (line) => {
          live = live ? `${live}\n${line}` : line;
          useLabStore.getState().setOutput(live);
        },
      });
      // The run's own result is shown first, so a failing history reload cannot overwrite it.
      if (mounted.current) setResult({ ...outcome, testId: test.id, testName: test.name });
      useLabStore.getState().setOutput(outcome.output || live);
      try {
        const runs = await listRecentRuns(test.id, 5);
        if (mounted.current) setRecent({ testId: test.id, runs });
      } catch (error) {
        console.warn('[LabView] recent runs could not be reloaded:', error);
      }
    } catch (error) {
      const message = errorText(error);
      useLabStore.getState().setOutput(`${t('common.errorPrefix')}${message}`);
      if (mounted.current)
        setResult({ ok: false, output: message, durationMs: 0, testId: test.id, testName: test.name });
    } finally {
      useLabStore.getState().setRunning(false);
      endRun(signal);
    }
  }

  async function exportResult() {
    if (!result) return;
    try {
      await exportLabRun({ id: result.testId, name: result.testName }, result);
    } catch (error) {
      console.warn('[LabView] export failed:', error);
      window.alert(`${t('common.errorPrefix')}${errorText(error)}`);
    }
  }

  if (loading) {
    return (
      <div className="flex h-full items-center justify-center">
        <Loader2 className="animate-spin text-corvina-accent" aria-label={t('lab.running')} />
      </div>
    );
  }
  if (!currentTest) {
    return (
      <div className="flex h-full items-center justify-center text-corvina-light-muted dark:text-corvina-dark-muted">
        {t('lab.noTests')}
      </div>
    );
  }

  const verdict = verdictText(result, language);
  const chart = result?.chart?.length ? chartDataOf(result.chart) : null;
  const colours = CHART_THEME[theme === 'light' ? 'light' : 'dark'];
  const runDisabled = currentTest.runner === 'node-script' && Boolean(currentTest.scriptPathKey) && !scriptPath;
  const sources = builtIn && { test: builtIn.source, helpers: builtIn.helpersSource, types: builtIn.typesSource };

  return (
    <div className="h-full overflow-y-auto">
      <ScreenFrame width="max-w-[56rem]">
        <header>
          <h1 className="flex items-center gap-2 text-xl font-semibold">
            <FlaskConical size={20} className="text-corvina-accent" aria-hidden />
            {t('lab.title')}
          </h1>
          <p className="mt-1 text-sm text-corvina-light-muted dark:text-corvina-dark-muted">{t('lab.intro')}</p>
        </header>

        <div className="flex gap-2 rounded-lg border border-corvina-accent/30 bg-corvina-accent/10 p-3 text-sm">
          <Info size={16} className="mt-0.5 shrink-0 text-corvina-accent" aria-hidden />
          <p>{t('lab.helpHint')}</p>
        </div>

        <div className="relative">
          <div className="mb-1 text-xs font-semibold tracking-wide text-corvina-light-muted dark:text-corvina-dark-muted uppercase">
            {t('lab.selectTest')}
          </div>
          <button
            type="button"
            className="flex w-full items-center gap-2 rounded-lg border border-corvina-light-border dark:border-corvina-dark-border px-3 py-2 text-left"
            onClick={() => setListOpen(!listOpen)}
            aria-expanded={listOpen}
            data-testid="lab-chooser"
          >
            <LabTestIcon name={currentTest.icon} />
            <span className="flex-1">
              {currentTest.name}
              {currentTest.durationEstimate ? ` · ${currentTest.durationEstimate}` : ''}
            </span>
            <ChevronDown size={16} className={`transition-transform ${listOpen ? 'rotate-180' : ''}`} aria-hidden />
          </button>
          {listOpen && (
            <ul className="absolute z-10 mt-1 max-h-[320px] w-full overflow-y-auto rounded-lg border border-corvina-light-border dark:border-corvina-dark-border bg-corvina-light-bg shadow-lg dark:bg-corvina-dark-surface">
              {definitions.map((definition) => (
                <li key={definition.id}>
                  <button
                    type="button"
                    className={`w-full px-3 py-2 text-left hover:bg-corvina-accent/10 ${definition.id === currentTest.id ? 'text-corvina-accent' : ''}`}
                    onClick={() => {
                      setSelectedTestId(definition.id);
                      setListOpen(false);
                    }}
                  >
                    <div className="flex items-center gap-2">
                      <LabTestIcon name={definition.icon} />
                      <span className="flex-1 font-medium">{definition.name}</span>
                      <span className="text-xs text-corvina-light-muted dark:text-corvina-dark-muted">
                        {definition.durationEstimate}
                      </span>
                      {readiness[definition.id] ? (
                        <span className="text-[10px] font-semibold text-corvina-success uppercase">
                          {t('lab.statusReady')}
                        </span>
                      ) : (
                        <span className="text-[10px] font-semibold text-corvina-warning uppercase">
                          {t('lab.statusNeedsConfig')}
                        </span>
                      )}
                    </div>
                    <p className="mt-0.5 line-clamp-2 text-xs text-corvina-light-muted dark:text-corvina-dark-muted">
                      {definition.summary}
                    </p>
                  </button>
                </li>
              ))}
            </ul>
          )}
        </div>

        <section className="rounded-lg border border-corvina-light-border dark:border-corvina-dark-border p-4 text-sm">
          <p>{currentTest.summary}</p>
          <div className="mt-3 text-xs font-semibold tracking-wide text-corvina-light-muted dark:text-corvina-dark-muted uppercase">
            {t('lab.detailsLabel')}
          </div>
          <p className="mt-1 whitespace-pre-line">{currentTest.details}</p>
          <div className="mt-3 grid gap-3 md:grid-cols-2">
            {currentTest.whatItMeasures && (
              <div>
                <div className="text-xs font-semibold text-corvina-light-muted dark:text-corvina-dark-muted">
                  {t('lab.measuresLabel')}
                </div>
                <p>{currentTest.whatItMeasures}</p>
              </div>
            )}
            {currentTest.prerequisites && (
              <div>
                <div className="text-xs font-semibold text-corvina-light-muted dark:text-corvina-dark-muted">
                  {t('lab.prereqLabel')}
                </div>
                <p>{currentTest.prerequisites}</p>
              </div>
            )}
          </div>
        </section>

        {builtIn?.meta.hitsLiveApi && builtIn.meta.estimatedCostUsd > 0 && (
          <div className="flex items-start gap-2 rounded-lg border border-corvina-warning/40 bg-corvina-warning/10 p-3 text-sm">
            <Info size={16} className="mt-0.5 shrink-0 text-corvina-warning" aria-hidden />
            <p>
              <strong>{t('lab.costEstimateLabel')}: </strong>
              <span className="font-mono">~{formatCostPrecise(builtIn.meta.estimatedCostUsd)}</span>{' '}
              <span className="text-corvina-light-muted dark:text-corvina-dark-muted">
                — {t('lab.costEstimateNote')}
              </span>
            </p>
          </div>
        )}

        {builtIn?.meta.hitsLiveApi && choices.length > 0 && (
          <div>
            <label className="text-sm font-medium" htmlFor="lab-model-override">
              {t('lab.modelOverrideLabel')}
            </label>
            <select
              id="lab-model-override"
              className="mt-1 w-full rounded-lg border border-corvina-light-border py-1.5 pl-2 font-mono text-xs whitespace-pre dark:border-corvina-dark-border"
              value={modelOverride}
              disabled={isRunning}
              onChange={(event) => setModelOverride(event.target.value)}
            >
              <option value="">{t('lab.modelOverrideAuto')}</option>
              <option disabled>{MODEL_OPTION_HEADER}</option>
              {choices.map((model) => (
                <option key={model.id} value={model.id}>
                  {formatModelOption(model)}
                </option>
              ))}
            </select>
            <p className="mt-1 text-xs text-corvina-light-muted dark:text-corvina-dark-muted">
              {t('lab.modelOverrideHint')}
            </p>
          </div>
        )}

        <div className="flex flex-wrap items-center gap-2">
          {isRunning ? (
            <>
              <button
                type="button"
                className="flex items-center gap-1.5 rounded-lg bg-corvina-danger px-3 py-1.5 text-sm font-medium text-white"
                onClick={cancelRun}
              >
                <Square size={14} aria-hidden />
                {t('lab.cancel')}
              </button>
              <span className="flex items-center gap-1.5 text-sm text-corvina-accent">
                <Loader2 size={14} className="animate-spin" aria-hidden />
                {t('lab.running')}
              </span>
            </>
          ) : (
            <button
              type="button"
              className="flex items-center gap-1.5 rounded-lg bg-corvina-accent px-3 py-1.5 text-sm font-medium text-white disabled:opacity-50"
              aria-label={`${t('lab.runTest')} — ${currentTest.name}`}
              disabled={runDisabled}
              onClick={() => void run()}
            >
              <Play size={14} aria-hidden />
              {t('lab.runTest')}
            </button>
          )}
          {builtIn && (
            <button
              type="button"
              className="flex items-center gap-1.5 rounded-lg border border-corvina-light-border dark:border-corvina-dark-border px-3 py-1.5 text-sm"
              title={t('lab.viewSourceHelp')}
              onClick={() => setSource(sourceShown ? null : { testId: currentTest.id, tab: 'test' })}
            >
              <Code size={14} aria-hidden />
              {sourceShown ? t('lab.hideSource') : t('lab.viewSource')}
            </button>
          )}
          {result && !isRunning && (
            <>
              <button
                type="button"
                className="flex items-center gap-1.5 rounded-lg border border-corvina-light-border dark:border-corvina-dark-border px-3 py-1.5 text-sm"
                onClick={() => void exportResult()}
              >
                <Download size={14} aria-hidden />
                {t('lab.exportJson')}
              </button>
              <span
                className={`ml-auto flex items-center gap-1 text-sm ${result.ok ? 'text-corvina-success' : 'text-corvina-danger'}`}
                data-testid="lab-status"
              >
                {result.ok ? <CircleCheck size={16} aria-hidden /> : <CircleX size={16} aria-hidden />}
                {result.ok ? t('lab.statusOk') : t('lab.statusFailed')}
                {result.durationMs > 0 ? ` · ${seconds(result.durationMs)}` : ''}
              </span>
            </>
          )}
        </div>

        {result && verdict && !isRunning && (
          <div
            className={`rounded-lg border p-3 text-sm ${result.ok ? 'border-corvina-success/40 bg-corvina-success/10' : 'border-corvina-danger/40 bg-corvina-danger/10'}`}
            data-testid="lab-verdict"
          >
            <strong className="uppercase">{t('lab.verdict')}:</strong> {verdict}
          </div>
        )}

        {sourceShown && sources && (
          <section>
            <div className="flex gap-1">
              {(['test', 'helpers', 'types'] as const).map((tab) => (
                <button
                  key={tab}
                  type="button"
                  className={`rounded-md px-2 py-1 text-xs ${sourceTab === tab ? 'bg-corvina-accent text-white' : 'border border-corvina-light-border dark:border-corvina-dark-border'}`}
                  onClick={() => setSourceTab(tab)}
                >
                  {t(
                    `lab.${tab === 'test' ? 'testSrcLabel' : tab === 'helpers' ? 'helpersSrcLabel' : 'typesSrcLabel'}`,
                  )}
                </button>
              ))}
            </div>
            <p className="mt-2 text-xs text-corvina-light-muted dark:text-corvina-dark-muted">{t('lab.sourceIntro')}</p>
            <pre className="mt-2 max-h-[480px] overflow-auto rounded-lg border border-corvina-light-border dark:border-corvina-dark-border p-3 font-mono text-[11px] whitespace-pre">
              {sources[sourceTab]}
            </pre>
          </section>
        )}

        <pre
          className="min-h-[180px] overflow-y-auto rounded-lg border border-corvina-light-border dark:border-corvina-dark-border p-3 font-mono text-xs break-words whitespace-pre-wrap"
          data-testid="lab-output"
        >
          {output || (
            <span className="text-corvina-light-muted dark:text-corvina-dark-muted">{t('lab.noResults')}</span>
          )}
        </pre>

        {chart && (
          <section>
            <h2 className="mb-2 text-sm font-semibold">{t('lab.chartLabel')}</h2>
            <div className="h-[220px] w-full">
              <ResponsiveContainer width="100%" height="100%">
                <LineChart data={chart.rows}>
                  <CartesianGrid strokeDasharray="3 3" stroke={colours.grid} />
                  <XAxis dataKey="x" stroke={colours.axis} tick={{ fontSize: 11, fill: colours.axis }} />
                  <YAxis stroke={colours.axis} tick={{ fontSize: 11, fill: colours.axis }} />
                  <Tooltip
                    contentStyle={{
                      fontSize: 11,
                      borderRadius: 6,
                      border: `1px solid ${colours.grid}`,
                      background: colours.tooltipBg,
                      color: colours.tooltipText,
                    }}
                  />
                  <Legend wrapperStyle={{ fontSize: 11 }} />
                  {chart.series.map((series) => (
                    <Line
                      key={series.name}
                      type="monotone"
                      dataKey={series.name}
                      stroke={series.colour}
                      strokeWidth={2}
                      dot={false}
                      isAnimationActive={false}
                    />
                  ))}
                </LineChart>
              </ResponsiveContainer>
            </div>
          </section>
        )}

        {result?.metrics && result.metrics.length > 0 && (
          <section>
            <h2 className="mb-2 text-sm font-semibold">{t('lab.metricsLabel')}</h2>
            <dl className="grid gap-x-6 gap-y-1 font-mono text-xs md:grid-cols-2">
              {result.metrics.map((metric) => (
                <div key={metric.name} className="flex justify-between gap-2">
                  <dt className="truncate text-corvina-light-muted dark:text-corvina-dark-muted">{metric.name}</dt>
                  <dd>{formatMetricValue(metric, locale)}</dd>
                </div>
              ))}
            </dl>
          </section>
        )}

        <section>
          <h2 className="mb-2 flex items-center gap-1.5 text-sm font-semibold">
            <History size={16} aria-hidden />
            {t('lab.historyTitle')}
          </h2>
          {recentRuns.length === 0 ? (
            <p className="text-sm text-corvina-light-muted dark:text-corvina-dark-muted italic">
              {t('lab.historyEmpty')}
            </p>
          ) : (
            <ul className="flex flex-col gap-1 text-xs" data-testid="lab-history">
              {recentRuns.map((runRow) => (
                <li key={runRow.id} className="flex items-center gap-2">
                  {runRow.ok === true && (
                    <CircleCheck size={14} className="shrink-0 text-corvina-success" aria-label={t('lab.statusOk')} />
                  )}
                  {runRow.ok === false && (
                    <CircleX size={14} className="shrink-0 text-corvina-danger" aria-label={t('lab.statusFailed')} />
                  )}
                  {runRow.ok === null && (
                    <Info
                      size={14}
                      className="shrink-0 text-corvina-light-muted dark:text-corvina-dark-muted"
                      aria-label={t('lab.statusUnknown')}
                    />
                  )}
                  <span className="font-mono">{new Date(runRow.runAt).toLocaleString(locale)}</span>
                  {runRow.durationMs !== null && (
                    <span className="flex items-center gap-0.5 text-corvina-light-muted dark:text-corvina-dark-muted">
                      <Clock size={12} aria-hidden />
                      {seconds(runRow.durationMs)}
                    </span>
                  )}
                  <span className="truncate text-corvina-light-muted dark:text-corvina-dark-muted">
                    {runRow.preview}
                  </span>
                </li>
              ))}
            </ul>
          )}
        </section>
      </ScreenFrame>
    </div>
  );
}
