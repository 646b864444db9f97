// The insight subsystem's screens, as the frame's route table places them.
export { DashboardView } from '../../../insight/DashboardView';
export { AnalyticsView } from '../../../insight/AnalyticsView';
