// The web base the outbox resolves paths against and sends the access token to. Until the settings
// store offers its own, the built-in web origin.
import hosts from '../../host/config/hosts.json';

export function getWebBase(): string {
  return hosts.makerWebOrigin;
}
