// The sign-in service as one module: getting tokens, keeping them fresh, and the account calls.
export {
  cancelLogin,
  decodeJwtPayload,
  exchangeAuthorizationCode,
  getAuthority,
  login,
  parseTokenResponse,
  persistTokens,
  signInWithHandoffCode,
  type TokenResponse,
} from './signIn';
export {
  getAccessToken,
  getIdTokenClaims,
  isAuthenticated,
  logout,
  refreshTokens,
  startSilentRenewTimer,
  stopSilentRenewTimer,
} from './session';
export {
  accountApiRequest,
  carryForwardHistoryOnLogin,
  createRemoteProviderKey,
  deleteRemoteProviderKey,
  fetchCorvinaKey,
  fetchProfile,
  fetchRemoteProviderKeys,
  syncUserIdFromIdToken,
  testRemoteProviderKey,
  updateRemoteProviderKey,
  type ProviderKeyTestResult,
  type RemoteProviderKey,
  type UserProfile,
} from './accountService';
export { clearPerUserCaches, installUserStores, registerPerUserCache, type UserStores } from './userCaches';
export { applyProfileFigures, type ProfileFigures } from './profileFigures';
