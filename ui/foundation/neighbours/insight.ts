// What other subsystems use of usage history, the dashboard figures and the audit log. Until that
// subsystem is built nothing is recorded and no figures are known; it then turns this file into a
// re-export.
export async function logAuditEvent(_category: string, _action: string, _details?: string | null): Promise<void> {}

export interface BillingHistory {
  entries: unknown[];
  periods?: unknown[];
  summary: { totalSavingsPct?: number } & Record<string, unknown>;
}

export async function getBillingHistory(
  _from: string,
  _to: string,
  _limit?: number,
  _period?: 'day' | 'month',
): Promise<BillingHistory | null> {
  return null;
}

export interface DashboardSnapshot {
  plan: unknown;
  employees: unknown[] | null;
  apiKeyCount: number | null;
  billing: { month: Record<string, unknown>; today: Record<string, unknown> };
  environment: Record<string, unknown>;
}

export async function getDashboardSnapshot(): Promise<DashboardSnapshot> {
  return { plan: null, employees: null, apiKeyCount: null, billing: { month: {}, today: {} }, environment: {} };
}

export function formatLocalDate(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}
