// The insight subsystem's public interface: the dashboard's figures and the green-AI formulas. Its
// screens are in `screens.ts`.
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
