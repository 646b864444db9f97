// Settings that live on the account as well: read from /api/me into the settings store, and local
// changes sent back through the outbox's send-or-queue path.
import { apiRequest } from './apiRequest';
import { getAccessToken, reloadModels } from './ports';
import { queuedKinds, sendOrEnqueue, type OutboxRequest } from './outbox';
import {
  useSettingsStore,
  type AgentApplicationStatus,
  type ApiMode,
  type CurrencyChoice,
  type Language,
  type SettingsStore,
  type Theme,
} from './settingsStore';

const FOCUS_THROTTLE_MS = 30_000;

// When /api/me last answered in this window; null before the first answer.
let lastAnswerAtMs: number | null = null;

type AccountRecord = Record<string, unknown>;

const isFiniteNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

function languageOf(culture: unknown): Language | undefined {
  if (culture === 'nb-NO' || culture === 'nb') return 'nb';
  if (culture === 'en-US' || culture === 'en') return 'en';
  return undefined;
}

function currencyOf(record: AccountRecord): CurrencyChoice | undefined {
  const value = record.preferredCurrency;
  if (value === undefined || value === null) return 'auto';
  if (typeof value !== 'string') return undefined;
  const code = value.toUpperCase();
  if (['USD', 'NOK', 'SEK', 'DKK', 'EUR'].includes(code)) return code.toLowerCase() as CurrencyChoice;
  return 'auto';
}

// The camelCase value when it qualifies, else the snake_case one.
function eitherOf<T>(record: AccountRecord, keys: [string, string], accept: (v: unknown) => v is T): T | null {
  for (const key of keys) if (accept(record[key])) return record[key] as T;
  return null;
}

function agentStatusOf(value: unknown): AgentApplicationStatus {
  return value === 'pending' || value === 'approved' || value === 'rejected' ? value : 'none';
}

function reloadModelsAfterModeChange(): void {
  void reloadModels().catch((error) =>
    console.warn('[apiSettingsSync] model-cache reload after apiMode change failed:', error),
  );
}

// The outbox kinds of the settings this window pushes to the account.
const PUSHED_KINDS = ['api-settings', 'theme', 'language', 'currency'] as const;

// Takes the account's values that differ from the store, in a fixed order. A setting whose local
// change still waits in the outbox is left as it is: the account holds the value it replaces.
// Asynchronous, since the outbox is read first.
export async function adoptAccountSettings(me: AccountRecord, store: SettingsStore = useSettingsStore): Promise<void> {
  const queued = await queuedKinds(PUSHED_KINDS);
  const state = store.getState();

  if (!queued.has('api-settings')) {
    if ((me.apiMode === 'corvina-credits' || me.apiMode === 'own-key') && me.apiMode !== state.apiMode) {
      state.setApiMode(me.apiMode as ApiMode);
      reloadModelsAfterModeChange();
    }
    if (typeof me.useProxy === 'boolean' && me.useProxy !== state.useProxy) state.setUseProxy(me.useProxy);
  }
  const theme = me.preferredTheme;
  if (!queued.has('theme') && (theme === 'dark' || theme === 'light') && theme !== state.theme) {
    store.setState({ theme: theme as Theme });
  }
  const language = languageOf(me.preferredCulture);
  if (!queued.has('language') && language && language !== state.language) state.setLanguage(language);
  const currency = currencyOf(me);
  if (!queued.has('currency') && currency && currency !== state.currency) state.setCurrency(currency);

  const isAgent = me.isAgent === true;
  const ownAgentCode = typeof me.ownAgentCode === 'string' && me.ownAgentCode !== '' ? me.ownAgentCode : null;
  const agentStatus = agentStatusOf(me.agentApplicationStatus);
  if (
    isAgent !== state.isAgent ||
    ownAgentCode !== state.ownAgentCode ||
    agentStatus !== state.agentApplicationStatus
  ) {
    state.setAgentStatus(isAgent, ownAgentCode, agentStatus);
  }

  const credits = me.credits;
  if (typeof credits === 'object' && credits !== null) {
    const { balance, usdToNokRate, bonusRemainingUsd, totalAvailableUsd } = credits as AccountRecord;
    if (isFiniteNumber(balance) && balance !== state.creditBalance) state.setCreditBalance(balance);
    // Renews the rate's time even when the rate is unchanged.
    if (typeof usdToNokRate === 'number' && usdToNokRate > 0) state.setUsdToNokRate(usdToNokRate);
    const bonus = isFiniteNumber(bonusRemainingUsd) ? bonusRemainingUsd : 0;
    const total = isFiniteNumber(totalAvailableUsd) ? totalAvailableUsd : isFiniteNumber(balance) ? balance : 0;
    if (bonus !== state.bonusRemainingUsd || total !== state.totalAvailableUsd) {
      state.setBonusAndTotalAvailable(bonus, total);
    }
  }

  const pct = eitherOf(
    me,
    ['enterpriseDiscountPct', 'enterprise_discount_pct'],
    (v): v is number => isFiniteNumber(v) && v > 0,
  );
  const isString = (v: unknown): v is string => typeof v === 'string';
  const reason = eitherOf(me, ['enterpriseDiscountReason', 'enterprise_discount_reason'], isString);
  const setAt = eitherOf(me, ['enterpriseDiscountSetAt', 'enterprise_discount_set_at'], isString);
  if (
    pct !== state.enterpriseDiscountPct ||
    reason !== state.enterpriseDiscountReason ||
    setAt !== state.enterpriseDiscountSetAt
  ) {
    state.setEnterpriseDiscount(pct, reason, setAt);
  }

  if (typeof me.email === 'string' && me.email !== '' && me.email !== state.userEmail) state.setUserEmail(me.email);
  if (typeof me.name === 'string' && me.name !== '' && me.name !== state.userName) state.setUserName(me.name);
}

export async function bootstrapApiSettings(force = false, store: SettingsStore = useSettingsStore): Promise<void> {
  if (!force && lastAnswerAtMs !== null && Date.now() - lastAnswerAtMs < FOCUS_THROTTLE_MS) return;
  let token: string | null;
  try {
    token = await getAccessToken();
  } catch (error) {
    console.warn('[apiSettingsSync] reading the access token failed:', error);
    return;
  }
  if (!token) return;
  let response;
  try {
    response = await apiRequest('/api/me', { auth: token, store });
  } catch (error) {
    // Not recorded as an answer, so the next focus tries again.
    console.warn('[apiSettingsSync] /api/me network error:', error);
    return;
  }
  lastAnswerAtMs = Date.now();
  if (response.status !== 200) {
    console.warn('[apiSettingsSync] /api/me returned ' + response.status);
    return;
  }
  let me: unknown;
  try {
    me = JSON.parse(response.body);
  } catch {
    return;
  }
  if (typeof me !== 'object' || me === null || Array.isArray(me)) return;
  try {
    await adoptAccountSettings(me as AccountRecord, store);
  } catch (error) {
    console.warn('[apiSettingsSync] adopting the account settings failed:', error);
  }
}

export function installApiSettingsFocusSync(store: SettingsStore = useSettingsStore): () => void {
  const onFocus = () =>
    void bootstrapApiSettings(false, store).catch((error) =>
      console.warn('[apiSettingsSync] focus read failed:', error),
    );
  window.addEventListener('focus', onFocus);
  return () => window.removeEventListener('focus', onFocus);
}

// Never rejects: a push runs in the background, and a failing token read or database must not
// surface as an unhandled rejection.
async function push(request: OutboxRequest): Promise<void> {
  try {
    const token = await getAccessToken();
    if (!token) return;
    await sendOrEnqueue(request);
  } catch (error) {
    console.warn(`[apiSettingsSync] ${request.kind} push failed:`, error);
  }
}

// Both values go out every time: the queue keeps one row under this dedupe key, and a row holding only
// the last field changed would lose the other one.
export async function pushApiSettings(
  partial: { apiMode?: ApiMode; useProxy?: boolean },
  store: Pick<SettingsStore, 'getState'> = useSettingsStore,
): Promise<void> {
  const { apiMode, useProxy } = store.getState();
  await push({
    kind: 'api-settings',
    dedupeKey: 'api-settings',
    endpoint: '/api/me/api-settings',
    method: 'PUT',
    body: { apiMode, useProxy, ...partial },
  });
}

export async function pushTheme(theme: Theme): Promise<void> {
  await push({ kind: 'theme', dedupeKey: 'theme', endpoint: '/api/me/theme', method: 'PUT', body: { theme } });
}

export async function pushLanguage(language: Language): Promise<void> {
  await push({
    kind: 'language',
    dedupeKey: 'language',
    endpoint: '/api/me/culture',
    method: 'PUT',
    body: { culture: language === 'nb' ? 'nb-NO' : 'en-US' },
  });
}

export async function pushCurrency(currency: CurrencyChoice): Promise<void> {
  await push({
    kind: 'currency',
    dedupeKey: 'currency',
    endpoint: '/api/me/currency',
    method: 'PUT',
    body: { currency: currency === 'auto' ? 'AUTO' : currency.toUpperCase() },
  });
}
