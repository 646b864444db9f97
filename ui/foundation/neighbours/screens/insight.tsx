// The insight subsystem's screens.
export { AnalyticsView } from '../../../insight/AnalyticsView';
export { DashboardView } from '../../../insight/DashboardView';
export { ComplianceReport } from '../../../insight/ComplianceReport';
export { ClimateReport } from '../../../insight/ClimateReport';
export { TotalReport } from '../../../insight/TotalReport';
export { ModelsReport } from '../../../insight/ModelsReport';
export { KestrelReport } from '../../../insight/KestrelReport';
export { GreenAiView } from '../../../insight/GreenAiView';
export { LogsHub, ReportsHub } from '../../../insight/Hubs';
export { AuditLog, RecallLog, RequestLog } from '../../../insight/LogViews';
