// One sign-in from the sign-in screen's point of view: tokens by browser or hand-off, the local
// database tied to the identity, and the hand-over to the application. Kept free of React so it can
// be tested on the fake host; the screen supplies the few things only it can do.
import { create } from 'zustand';
import { invoke } from '../host';
import { getDb } from '../foundation/db';
import { hydrateSecretsFromKeychain, useSettingsStore } from '../foundation/settingsStore';
import { logAuditEvent } from '../foundation/auditLog';
import { carryForwardHistoryOnLogin, emailOfClaims, fetchCorvinaKey, fetchProfile } from './accountService';
import { applyProfileFigures } from './profileFigures';
import { getUserStores } from './userCaches';
import { clearTokens, getIdTokenClaims, startSilentRenewTimer } from './session';
import { HANDOFF_DECLINED, SIGN_IN_CANCELLED, STATE_KEY, VERIFIER_KEY, login, signInWithHandoffCode } from './signIn';

export const TRACE_KEY = 'kvx_signin_trace';
export const TRACE_LIMIT = 40;
export const BACKGROUND_LIMIT_MS = 10_000;

function readStoredTrace(): string[] {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(TRACE_KEY) ?? '[]');
    return Array.isArray(parsed) ? parsed.filter((line): line is string => typeof line === 'string') : [];
  } catch {
    return [];
  }
}

interface TraceState {
  lines: string[];
  reload(): void;
  write(message: string): void;
  clear(): void;
}

export const useSignInTrace = create<TraceState>()((set, get) => ({
  lines: readStoredTrace(),
  reload: () => set({ lines: readStoredTrace() }),
  write: (message) => {
    const line = `[${new Date().toISOString().slice(11, 23)}] ${message}`;
    console.warn('[signin-trace]', line);
    const lines = [...get().lines, line].slice(-TRACE_LIMIT);
    set({ lines });
    try {
      localStorage.setItem(TRACE_KEY, JSON.stringify(lines));
    } catch {
      // The trace is a diagnostic; a full storage must not stop the sign-in.
    }
  },
  clear: () => {
    set({ lines: [] });
    localStorage.removeItem(TRACE_KEY);
  },
}));

const trace = (message: string) => useSignInTrace.getState().write(message);

export type Phase = 'idle' | 'opening' | 'awaiting' | 'error';

export interface SignInScreen {
  setPhase(phase: Phase): void;
  // A dictionary key, or the empty text for none.
  setError(key: string): void;
  navigate(path: string): void;
  // Whether the user cancelled this attempt meanwhile.
  cancelled(): boolean;
  // Asked before keeping the tokens of a hand-off link.
  confirmAccount(account: string): Promise<boolean>;
}

export function errorKeyFor(message: string): string {
  const lower = message.toLowerCase();
  if (lower.includes('timed out')) return 'onboarding.errorTimeout';
  if (lower.includes('state mismatch')) return 'onboarding.errorState';
  if (lower.includes('network') || lower.includes('fetch') || lower.includes('request failed')) {
    return 'onboarding.errorNetwork';
  }
  return 'onboarding.error';
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

function raceNull<T>(work: Promise<T>): Promise<T | null> {
  return Promise.race([work, new Promise<null>((resolve) => setTimeout(() => resolve(null), BACKGROUND_LIMIT_MS))]);
}

async function focusKvxWindow(): Promise<void> {
  try {
    await invoke('plugin:window|unminimize', {});
  } catch {
    // A window that is not minimised refuses nothing worth reporting.
  }
  try {
    await invoke('plugin:window|set_focus', {});
  } catch (error) {
    console.warn('[onboarding] focus KVX window failed:', error);
  }
  trace('focusKvxWindow done');
}

export function targetAfterSignIn(): string {
  return useSettingsStore.getState().welcomeCompleted ? '/chat' : '/welcome';
}

function startBackgroundTasks(languageAtSignIn: string): void {
  void getUserStores()
    .reload()
    .catch((error: unknown) => console.warn('[onboarding] store reload failed:', error));
  void Promise.resolve()
    .then(() => logAuditEvent('auth', 'auth.login.success', null))
    .catch(() => {});
  void raceNull(fetchCorvinaKey())
    .then((key) => {
      if (key) useSettingsStore.getState().setCorvinaApiKey(key);
      else console.warn('[onboarding] No CORVINA key returned within 10s — user must set manually');
    })
    .catch((error: unknown) => console.warn('[onboarding] fetchCorvinaKey failed:', error));
  void raceNull(fetchProfile())
    .then((profile) => {
      // The figures too, so the first screens show the account's balance instead of an empty one.
      if (profile && useSettingsStore.getState().isConnectedToTamrik) applyProfileFigures(profile);
      const language = profile?.preferredLanguage;
      if (language && language !== languageAtSignIn) useSettingsStore.getState().setLanguage(language);
    })
    .catch((error: unknown) => console.warn('[onboarding] preferredLanguage fetch failed:', error));
  // The new user's model preferences replace whatever the window held before.
  void Promise.resolve()
    .then(() => getUserStores().reloadPreferences())
    .catch((error: unknown) => console.warn('[onboarding] preferences reload failed:', error));
}

// Tokens stored by a sign-in that then fails must not stand: the next start would count the user
// as signed in with an identity this window never adopted.
async function abandonTokens(): Promise<void> {
  try {
    await clearTokens();
  } catch (error) {
    console.warn('[onboarding] clearing tokens of a failed sign-in failed:', error);
  }
}

export async function runSignIn(screen: SignInScreen, code?: string): Promise<void> {
  screen.setError('');
  screen.setPhase('opening');
  let tokensStored = false;
  try {
    for (const key of [STATE_KEY, VERIFIER_KEY]) {
      try {
        sessionStorage.removeItem(key);
      } catch {
        // Nothing reads these.
      }
    }
    trace('handleSignIn START — clearing previous trace');
    useSignInTrace.getState().clear();
    trace('handleSignIn START — phase=opening');

    screen.setPhase('awaiting');
    if (code) {
      trace('phase=awaiting → signInWithHandoffCode() (seamless SSO)');
      await signInWithHandoffCode(code, { confirmAccount: (account) => screen.confirmAccount(account) });
      trace('signInWithHandoffCode() resolved — tokens persisted to keychain');
    } else {
      trace('phase=awaiting → calling login()');
      await login();
      trace('login() resolved — tokens persisted to keychain');
    }
    tokensStored = true;
    // Cancelled after the tokens came: they are not kept.
    if (screen.cancelled()) throw new Error(SIGN_IN_CANCELLED);

    await focusKvxWindow();
    const claims = await getIdTokenClaims();
    const sub = typeof claims?.sub === 'string' ? claims.sub : '';
    trace(`getIdTokenClaims done — sub=${sub ? sub.slice(0, 12) : 'NULL'}`);
    const email = emailOfClaims(claims);
    if (!sub) {
      trace('ABORT: id_token missing sub claim');
      screen.setPhase('error');
      screen.setError('onboarding.error');
      console.error('[onboarding] id_token missing sub claim — aborting sign-in');
      await abandonTokens();
      return;
    }

    try {
      trace('writing USER_ID/USER_EMAIL to SQLite');
      const db = await getDb();
      await carryForwardHistoryOnLogin(sub, email);
      await db.execute('INSERT OR REPLACE INTO settings (key, value) VALUES ($1, $2)', ['USER_ID', sub]);
      await db.execute('INSERT OR REPLACE INTO settings (key, value) VALUES ($1, $2)', ['USER_EMAIL', email]);
      const rows = await db.select<{ value: string }>('SELECT value FROM settings WHERE key = $1', ['USER_ID']);
      const readBack = rows[0]?.value ?? '';
      if (readBack !== sub) {
        throw new Error(`USER_ID write verification failed (wrote "${sub}", read back "${readBack}")`);
      }
    } catch (error) {
      trace(`ABORT: SQLite write failed — ${messageOf(error)}`);
      console.error('[onboarding] SQLite identity write failed:', error);
      screen.setPhase('error');
      screen.setError('onboarding.errorDbWrite');
      await abandonTokens();
      return;
    }
    trace('SQLite USER_ID/USER_EMAIL written + verified');

    const store = useSettingsStore.getState();
    const languageAtSignIn = store.language;
    store.setConnectedToTamrik(true);
    trace('setConnectedToTamrik(true) called');
    if (email) store.setUserEmail(email);

    try {
      await hydrateSecretsFromKeychain();
      trace('hydrateSecretsFromKeychain completed');
    } catch (error) {
      console.warn('[onboarding] hydrateSecretsFromKeychain failed:', error);
    }

    startSilentRenewTimer();
    screen.navigate(targetAfterSignIn());
    trace('finishOnboarding() returned — navigate(/chat) fired');

    startBackgroundTasks(languageAtSignIn);
  } catch (error) {
    const message = messageOf(error);
    trace(`CATCH: ${message.slice(0, 120)}`);
    console.error('[onboarding] Sign-in failed:', message);
    if (tokensStored) await abandonTokens();
    if (screen.cancelled()) return;
    if (message === HANDOFF_DECLINED) {
      screen.setPhase('idle');
      return;
    }
    screen.setPhase('error');
    screen.setError(errorKeyFor(message));
  } finally {
    trace('handleSignIn FINALLY (signingInRef = false)');
  }
}
