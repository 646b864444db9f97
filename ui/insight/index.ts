// The insight subsystem's public interface: billing history, the dashboard's figures, the green-AI
// formulas and the audit log. Its screens are in `screens.ts`.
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
} from './analyticsService';
export {
  emptyBillingSummary,
  formatLocalDate,
  getBillingSummary,
  getDashboardSnapshot,
  type BillingOverview,
  type BillingSummary,
  type DailyUsagePoint,
  type DashboardSnapshot,
} from './dashboardService';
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
} from './greenAiFormulas';
export { AUDIT_CATEGORIES, listAuditEvents, logAuditEvent, type AuditEvent } from './auditService';
