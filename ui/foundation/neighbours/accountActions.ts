// The account's session actions for the frame: the logout and its confirmation.
export { performLogout, usePerformLogout, useRequestLogout } from '../../account/SessionViews';
