// The insight subsystem's screens.
export { AnalyticsView } from './AnalyticsView';
export { DashboardView } from './DashboardView';
export { ComplianceReport } from './ComplianceReport';
export { ClimateReport } from './ClimateReport';
export { TotalReport } from './TotalReport';
export { ModelsReport } from './ModelsReport';
export { KestrelReport } from './KestrelReport';
export { GreenAiView } from './GreenAiView';
export { LogsHub, ReportsHub } from './Hubs';
export { AuditLog, RecallLog, RequestLog } from './LogViews';
