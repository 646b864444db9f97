// The insight subsystem's screens: the built ones re-exported, the rest stand-ins until they are built.
import { ScreenPlaceholder } from './placeholder';

const screen = (en: string, nb: string) =>
  function InsightPlaceholder() {
    return <ScreenPlaceholder en={en} nb={nb} />;
  };

export const ClimateReport = screen('Climate report.', 'Klimarapport.');
export const TotalReport = screen('Total report.', 'Totalrapport.');
export const ModelsReport = screen('Models report.', 'Modellrapport.');
export const KestrelReport = screen('KESTREL report.', 'KESTREL-rapport.');
export { AnalyticsView } from '../../../insight/AnalyticsView';
export { DashboardView } from '../../../insight/DashboardView';
export { ComplianceReport } from '../../../insight/ComplianceReport';
export { GreenAiView } from '../../../insight/GreenAiView';
export { LogsHub, ReportsHub } from '../../../insight/Hubs';
export { AuditLog, RecallLog, RequestLog } from '../../../insight/LogViews';
