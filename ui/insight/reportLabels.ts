// The translated texts each PDF report hands to its builder.
import type { ClimateLabels, KestrelLabels, ModelsLabels, TotalLabels } from './reportPdfs';
import type { ReportPeriod } from './reportFigures';
import type { ReportLabels } from './reportDocument';

type Translate = (key: string) => string;

export const climatePeriodKey: Record<ReportPeriod, string> = {
  month: 'reports.klima.thisMonth',
  year: 'reports.klima.thisYear',
  total: 'reports.klima.allTime',
};

export const totalPeriodKey: Record<ReportPeriod, string> = {
  month: 'reports.compliance.thisMonth',
  year: 'reports.compliance.thisYear',
  total: 'reports.compliance.allTime',
};

function frameLabels(t: Translate, title: string, periodFieldLabel: string, periodLabel: string): ReportLabels {
  return {
    title: t(title),
    periodFieldLabel: t(periodFieldLabel),
    periodLabel,
    pageLabel: t('reports.klima.pageLabel'),
    of: t('reports.klima.of'),
    poweredBy: t('reports.klima.poweredBy'),
  };
}

const pick = <K extends string>(t: Translate, section: string, keys: readonly K[]) =>
  Object.fromEntries(keys.map((key) => [key, t(`reports.${section}.${key}`)])) as Record<K, string>;

export function climateLabels(t: Translate, period: ReportPeriod): ClimateLabels {
  return {
    ...frameLabels(t, 'reports.klima.viewTitle', 'reports.klima.period', t(climatePeriodKey[period])),
    ...pick(t, 'klima', [
      'summary',
      'breakdown',
      'methodology',
      'methodologyText',
      'tokensUsed',
      'requestCount',
    ] as const),
    metrics: pick(t, 'klima', ['energy', 'co2', 'water', 'gpu', 'area'] as const),
  };
}

export function totalLabels(t: Translate, period: ReportPeriod): TotalLabels {
  return {
    ...frameLabels(t, 'reports.total.viewTitle', 'reports.total.period', t(totalPeriodKey[period])),
    ...pick(t, 'total', [
      'summary',
      'breakdown',
      'totalRequests',
      'totalTokens',
      'totalSpent',
      'totalSavings',
      'savingsPct',
      'avgCostPerRequest',
      'avgTokensPerRequest',
      'date',
      'requestCount',
      'tokensUsed',
      'spent',
      'savings',
    ] as const),
  };
}

export function modelsLabels(t: Translate): ModelsLabels {
  return {
    ...frameLabels(t, 'reports.models.viewTitle', 'reports.total.period', t('reports.compliance.allTime')),
    ...pick(t, 'models', [
      'intro',
      'modelHeader',
      'providerHeader',
      'requestCountHeader',
      'tokensHeader',
      'costHeader',
      'savingsHeader',
      'sharePctHeader',
    ] as const),
  };
}

export function kestrelLabels(t: Translate): KestrelLabels {
  return {
    ...frameLabels(t, 'reports.kestrel.viewTitle', 'reports.total.period', t('reports.compliance.allTime')),
    ...pick(t, 'kestrel', [
      'compressionTitle',
      'compressionAvg',
      'compressionBest',
      'tokensSavedTotal',
      'tokensSavedYou',
      'tokensSavedTamrik',
      'recallTitle',
      'recallTotal',
      'recallAvgPerTurn',
      'recallTopKeywords',
      'roiTitle',
      'roiBaseline',
      'roiWithCorvina',
      'roiSaved',
    ] as const),
  };
}
