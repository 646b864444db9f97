// The account's public interface: sign-in and the account, as every other subsystem reaches them, and
// the logout request. The probes of the account's endpoints that the profile page's tools run are in
// `syncDiagnostics.ts`, outside this front door, so they load only with that page.
export * from './authService';
export { emailOfClaims } from './accountService';
export { useRequestLogout } from './SessionViews';
export { webHostName } from './webHost';
