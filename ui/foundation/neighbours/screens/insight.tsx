// The insight subsystem's screens. Stand-ins until it is built; it then turns this file into
// re-exports, keeping these names.
import { ScreenPlaceholder } from './placeholder';

const screen = (en: string, nb: string) =>
  function InsightPlaceholder() {
    return <ScreenPlaceholder en={en} nb={nb} />;
  };

export const DashboardView = screen(
  'Dashboard: your balance, this month’s usage and shortcuts to the figures.',
  'Dashboard: saldoen din, forbruket denne måneden og snarveier til tallene.',
);
export const AnalyticsView = screen(
  'Token Analytics: tokens used and saved over time, per model and per conversation.',
  'Token-analyse: brukte og sparte tokens over tid, per modell og per samtale.',
);
export const GreenAiView = screen(
  'Green AI: energy, water and CO₂ saved by compression.',
  'Grønn AI: energi, vann og CO₂ spart ved komprimering.',
);
export const ReportsHub = screen('Reports: PDF, CSV and XBRL reports.', 'Rapporter: PDF-, CSV- og XBRL-rapporter.');
export const ClimateReport = screen('Climate report.', 'Klimarapport.');
export const TotalReport = screen('Total report.', 'Totalrapport.');
export const ModelsReport = screen('Models report.', 'Modellrapport.');
export const KestrelReport = screen('KESTREL report.', 'KESTREL-rapport.');
export const ComplianceReport = screen('Compliance report.', 'Compliance-rapport.');
export const LogsHub = screen('Logs: requests, audit and recall.', 'Logger: forespørsler, audit og recall.');
export const RequestLog = screen('Request log.', 'Forespørselslogg.');
export const AuditLog = screen('Audit log.', 'Audit-logg.');
export const RecallLog = screen('Recall log.', 'Recall-logg.');
