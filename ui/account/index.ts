// The account's public interface: sign-in and the account, as every other subsystem reaches them; the
// logout request; and the probes of the account's endpoints that the profile page's tools run.
export * from './authService';
export { emailOfClaims } from './accountService';
export { useRequestLogout } from './SessionViews';
export { webHostName } from './webHost';
export {
  corvinaKeyLines,
  formatSyncDiagnostics,
  probeCopyText,
  probeCorvinaKeyEndpoint,
  probeProfileEndpoint,
  profileLines,
  runSyncDiagnostics,
  type CorvinaKeyProbeResult,
  type ProfileProbeResult,
  type SyncDiagnosticsReport,
} from './syncDiagnostics';
