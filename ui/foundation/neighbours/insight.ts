// What other subsystems use of the insight subsystem: re-exports of its modules. Its screens are in
// `screens/insight.tsx`.
export {
  fetchBillingHistory,
  getBillingHistory,
  readBillingHistory,
  type BillingHistory,
  type BillingHistoryEntry,
  type BillingHistoryPeriod,
  type BillingHistorySummary,
  type BillingIntegrity,
  type HistoryOutcome,
  type HistoryPeriod,
} from '../../insight/analyticsService';
export {
  emptyBillingSummary,
  formatLocalDate,
  getBillingSummary,
  getDashboardSnapshot,
  type BillingOverview,
  type BillingSummary,
  type DailyUsagePoint,
  type DashboardSnapshot,
} from '../../insight/dashboardService';
export {
  computeEquivalents,
  DEFAULT_GREEN_AI_FORMULAS,
  estimateEnvironment,
  formatCompactCount,
  formatFixed,
  formatInteger,
  formatScaledQuantity,
  formatSignificant,
  getFormulas,
  GREEN_AI_EQUIVALENTS,
  useAnimatedNumber,
  type EnvironmentFigures,
  type GreenAiEquivalents,
  type GreenAiFormulas,
  type ScaledQuantity,
} from '../../insight/greenAiFormulas';
export { AUDIT_CATEGORIES, listAuditEvents, logAuditEvent, type AuditEvent } from '../../insight/auditService';
