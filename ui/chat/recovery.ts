// The mends a failed answer starts by itself: a new proxy key when the proxy rejects the held one, and a
// renewal of the sign-in after any other 401. No key's characters ever reach a log line.
import { deleteCredential } from '../foundation/credentials';
import { fetchCorvinaKey, refreshTokens } from '../account';
import { useSettingsStore } from '../foundation/settingsStore';

export type RenewalOutcome =
  'chat.corvinaKeyFetchFailed' | 'chat.corvinaKeySameAsOld' | 'chat.corvinaKeyRefreshedRetry';

// Drops the rejected proxy key and asks the account for a new one. Rejects when a step fails.
export async function renewProxyKey(rejectedKey: string): Promise<RenewalOutcome> {
  console.warn('[InputBar] proxy key rejected by the proxy; a key was held:', rejectedKey !== '');
  await deleteCredential('CORVINA_API_KEY');
  useSettingsStore.getState().setCorvinaApiKey('');
  const fresh = await fetchCorvinaKey();
  console.warn('[InputBar] proxy key renewal: the account returned a key:', Boolean(fresh));
  if (!fresh) return 'chat.corvinaKeyFetchFailed';
  // The same key would only be rejected again; it stays unset until fetched anew at the next start.
  if (fresh === rejectedKey) return 'chat.corvinaKeySameAsOld';
  useSettingsStore.getState().setCorvinaApiKey(fresh);
  return 'chat.corvinaKeyRefreshedRetry';
}

// Renews the sign-in after a 401 that did not name the proxy key; raises the session warning when
// that fails and `raiseWarning` allows it.
export async function renewSession(mode: 'stream' | 'batch', raiseWarning: () => boolean): Promise<void> {
  try {
    await refreshTokens();
  } catch (error) {
    console.warn(
      mode === 'stream'
        ? '[InputBar] silent renew failed after 401:'
        : '[InputBar] batch-mode silent renew failed after 401:',
      error,
    );
    if (raiseWarning()) useSettingsStore.getState().setSessionWarning(true);
  }
}
