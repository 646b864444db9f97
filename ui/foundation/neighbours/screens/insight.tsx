// The insight subsystem's screens: the built ones re-exported, the rest stand-ins until they are built.
import { ScreenPlaceholder } from './placeholder';

const screen = (en: string, nb: string) =>
  function InsightPlaceholder() {
    return <ScreenPlaceholder en={en} nb={nb} />;
  };

export const GreenAiView = screen(
  'Green AI: energy, water and CO₂ saved by compression.',
  'Grønn AI: energi, vann og CO₂ spart ved komprimering.',
);
export const ReportsHub = screen('Reports: PDF, CSV and XBRL reports.', 'Rapporter: PDF-, CSV- og XBRL-rapporter.');
export const LogsHub = screen('Logs: requests, audit and recall.', 'Logger: forespørsler, audit og recall.');
export const RequestLog = screen('Request log.', 'Forespørselslogg.');
export const AuditLog = screen('Audit log.', 'Audit-logg.');
export const RecallLog = screen('Recall log.', 'Recall-logg.');
export { AnalyticsView } from '../../../insight/AnalyticsView';
export { DashboardView } from '../../../insight/DashboardView';
export { ComplianceReport } from '../../../insight/ComplianceReport';
export { ClimateReport } from '../../../insight/ClimateReport';
export { TotalReport } from '../../../insight/TotalReport';
export { ModelsReport } from '../../../insight/ModelsReport';
export { KestrelReport } from '../../../insight/KestrelReport';
