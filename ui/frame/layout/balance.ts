// The colour of the balance chip: the figure that decides it and the thresholds of the account.
export type BalanceTone = 'danger' | 'warning' | 'success';

export function balanceTone(
  creditBalance: number,
  totalAvailableUsd: number,
  criticalUsd: number | null,
  warnUsd: number | null,
): BalanceTone {
  const figure = totalAvailableUsd > 0 ? totalAvailableUsd : creditBalance;
  if (criticalUsd !== null && figure >= 0 && figure < criticalUsd) return 'danger';
  if (criticalUsd !== null && warnUsd !== null && figure >= criticalUsd && figure < warnUsd) return 'warning';
  return 'success';
}
