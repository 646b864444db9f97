// The dashboard's derived figures, apart from the view.
import type { BillingHistoryEntry } from '../billing';
import type { DashboardSnapshot } from './dashboardService';
import { formatCompactCount } from './greenAiFormulas';

export function dashboardSubtitle(
  userName: string,
  snapshot: DashboardSnapshot | null,
  employeeWord: (count: number) => string,
): string {
  const plan = snapshot?.plan;
  const parts: string[] = [];
  if (userName) parts.push(userName);
  if (plan?.companyName) parts.push(`— ${plan.companyName}`);
  parts.push(`· ${plan?.planCode || 'free-plan'}`);
  const count = plan && Number.isFinite(plan.employeeCount) ? plan.employeeCount : 1;
  parts.push(`· ${count} ${employeeWord(count)}`);
  return parts.join(' ');
}

const exact = (amount: number, code: string) => `${amount.toFixed(Math.abs(amount) >= 1 ? 4 : 6)} ${code}`;

// The balance card's second line: NOK for Norwegians who see USD, USD for anyone who sees another currency.
export function balanceSubLine(
  balanceUsd: number,
  usdToNokRate: number,
  displayCode: string,
  language: string,
): string | null {
  if (displayCode === 'USD') return language === 'nb' ? exact(balanceUsd * usdToNokRate, 'NOK') : null;
  return exact(balanceUsd, 'USD');
}

export function lowBalanceAlert(
  balance: number,
  apiMode: string,
  useProxy: boolean,
  criticalUsd: number | null,
): 'empty' | 'critical' | null {
  const proxied = apiMode === 'corvina-credits' || (apiMode === 'own-key' && useProxy);
  if (!proxied || criticalUsd === null || balance < 0 || balance >= criticalUsd) return null;
  return balance <= 0 ? 'empty' : 'critical';
}

export interface TransactionRow {
  time: string;
  model: string;
  tokens: string;
  compressionPct: number;
  chargeUsd: number;
}

const two = (n: number) => String(n).padStart(2, '0');

export function transactionRow(entry: BillingHistoryEntry): TransactionRow {
  const at = new Date(entry.timestamp);
  const time = Number.isNaN(at.getTime())
    ? '—'
    : `${two(at.getDate())}.${two(at.getMonth() + 1)} ${two(at.getHours())}:${two(at.getMinutes())}`;
  const offered = entry.tokens_input_sent + entry.tokens_input_saved;
  return {
    time,
    model: entry.model,
    tokens: formatCompactCount(entry.tokens_input_sent + entry.tokens_output),
    compressionPct: offered > 0 ? Math.round((entry.tokens_input_saved / offered) * 100) : 0,
    chargeUsd: entry.customer_charge_usd,
  };
}

export function chartPoints(snapshot: DashboardSnapshot | null): { label: string; value: number }[] {
  return (snapshot?.billing.daily30 ?? []).map((point) => ({
    label: point.date.slice(5),
    value: point.customerChargeUsd,
  }));
}
