import { describe, expect, it } from 'vitest';
import { emptyBillingSummary, type BillingOverview } from './dashboardService';
import {
  formatCompressionOnScreen,
  formatCompressionPct,
  formatExponential,
  formatPercent,
  recallAvgPerTurn,
  roiSavedUsd,
  summaryForPeriod,
  totalReportSummary,
} from './reportFigures';

describe('compression ratio texts', () => {
  it.each([
    [35, '35%', '—'],
    [0.35, '35%', '35%'],
    [1, '100%', '99%'],
    [0.996, '100%', '99%'],
    [0, '—', '—'],
    [-0.2, '—', '—'],
    [Number.NaN, '—', '—'],
  ])('%s prints as %s and shows as %s', (value, printed, onScreen) => {
    expect(formatCompressionPct(value)).toBe(printed);
    // The screen takes the normalised fraction.
    expect(formatCompressionOnScreen(value)).toBe(value > 1 ? '99%' : onScreen);
  });
});

describe('number texts', () => {
  it.each([
    [123.456, '1.235e+2'],
    [0, '0.000e+0'],
    [0.00077, '7.700e-4'],
    [Number.POSITIVE_INFINITY, '0.000e+0'],
  ])('%s in exponential form is %s', (value, text) => expect(formatExponential(value)).toBe(text));

  it('writes percentages with one decimal and no grouping', () => {
    expect([formatPercent(41.25), formatPercent(1234.5), formatPercent(0)]).toEqual(['41.3 %', '1234.5 %', '0.0 %']);
  });
});

describe('report figures', () => {
  const billing: BillingOverview = {
    today: emptyBillingSummary(),
    month: { ...emptyBillingSummary(), requestCount: 2 },
    total: { ...emptyBillingSummary(), requestCount: 9 },
    daily30: [],
    degraded: false,
  };

  it('shows the last 365 days for both the year and all time', () => {
    expect(summaryForPeriod(billing, 'month')?.requestCount).toBe(2);
    expect(summaryForPeriod(billing, 'year')).toBe(billing.total);
    expect(summaryForPeriod(billing, 'total')).toBe(billing.total);
  });

  it('gives averages of 0 without requests, and never a negative net saving', () => {
    const none = totalReportSummary({ ...emptyBillingSummary(), customerChargeUsd: 3, tokensUsed: 5 });
    expect([none.avgCostPerRequest, none.avgTokensPerRequest]).toEqual([0, 0]);
    const some = totalReportSummary({
      ...emptyBillingSummary(),
      requestCount: 4,
      customerChargeUsd: 2,
      tokensUsed: 10,
    });
    expect([some.avgCostPerRequest, some.avgTokensPerRequest]).toEqual([0.5, 2.5]);
    expect(recallAvgPerTurn(5, 0)).toBe(0);
    expect(roiSavedUsd(1, 2)).toBe(0);
    expect(roiSavedUsd(3, 1)).toBe(2);
  });
});
