// Automatic top-up: the account service buys credits by itself below a trigger; the client only reads
// the setting and switches it. A switch that got no answer, or a retryable one, waits in the outbox.
import { apiRequest } from '../foundation/apiRequest';
import { getAccessToken } from '../account';
import { enqueueOutbox, withdrawQueuedOutbox } from '../foundation/outbox';
import { jsonObject } from './purchase';

export interface AutoTopupState {
  enabled: boolean;
  triggerUsd: number;
  lastPurchaseUsd: number | null;
}

export interface AutoTopupSaveResult {
  ok: boolean;
  status: number;
  error?: string;
  message?: string;
}

const ENDPOINT = '/api/me/autotopup';
export const AUTOTOPUP_OUTBOX_KIND = 'autotopup';
const AUTOTOPUP_DEDUPE_KEY = 'autotopup';

const isPresent = (value: unknown) => value !== undefined && value !== null;
const truthy = (value: unknown) => value !== false && value !== 0 && value !== '' && value !== null;

export function readAutoTopup(answer: Record<string, unknown>): AutoTopupState {
  const enabled = isPresent(answer.enabled) ? answer.enabled : answer.Enabled;
  const trigger = isPresent(answer.trigger_usd) ? answer.trigger_usd : answer.TriggerUsd;
  const triggerUsd = isPresent(trigger) ? Number(trigger) : 0;
  const last = [answer.last_purchase_usd, answer.LastPurchaseUsd].find(
    (value) => typeof value === 'number' && Number.isFinite(value),
  );
  return {
    enabled: isPresent(enabled) && truthy(enabled),
    triggerUsd: Number.isFinite(triggerUsd) ? triggerUsd : 0,
    lastPurchaseUsd: typeof last === 'number' ? last : null,
  };
}

export async function fetchAutoTopup(): Promise<AutoTopupState | null> {
  try {
    const token = await getAccessToken();
    if (!token) return null;
    const response = await apiRequest(ENDPOINT, { auth: token });
    if (response.status < 200 || response.status > 299) return null;
    const answer = jsonObject(response.body);
    return answer ? readAutoTopup(answer) : null;
  } catch {
    return null;
  }
}

function queueChange(enabled: boolean): Promise<unknown> {
  return enqueueOutbox({
    endpoint: ENDPOINT,
    method: 'PUT',
    body: { enabled },
    kind: AUTOTOPUP_OUTBOX_KIND,
    dedupeKey: AUTOTOPUP_DEDUPE_KEY,
  }).catch((error: unknown) => console.warn('[autoTopup] could not queue the change:', error));
}

const textOf = (...values: unknown[]) => values.find((value) => typeof value === 'string') as string | undefined;

export async function saveAutoTopupEnabled(enabled: boolean): Promise<AutoTopupSaveResult> {
  const token = await getAccessToken().catch(() => null);
  if (!token) return { ok: false, status: 0, error: 'no_token' };
  let response;
  try {
    response = await apiRequest(ENDPOINT, {
      method: 'PUT',
      auth: token,
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ enabled }),
    });
  } catch (error) {
    console.warn('[autoTopup] PUT threw, queueing for retry', error);
    await queueChange(enabled);
    return { ok: false, status: 0, error: 'network_queued' };
  }
  const { status } = response;
  if (status >= 200 && status <= 299) {
    // A change still queued from an earlier failure is older than this one and must not override it.
    await withdrawQueuedOutbox(AUTOTOPUP_OUTBOX_KIND, AUTOTOPUP_DEDUPE_KEY).catch((error: unknown) =>
      console.warn('[autoTopup] could not withdraw the queued change:', error),
    );
    return { ok: true, status };
  }
  const answer = jsonObject(response.body) ?? {};
  const error = textOf(answer.error, answer.Error);
  const message = textOf(answer.message, answer.Message);
  console.warn('[autoTopup] PUT failed', { status, error, message, body: response.body.slice(0, 200) });
  if (status >= 500 || status === 408 || status === 429) await queueChange(enabled);
  const result: AutoTopupSaveResult = { ok: false, status };
  if (error !== undefined) result.error = error;
  if (message !== undefined) result.message = message;
  return result;
}

// The dictionary key of the one error line of a failed save, or null when the service's message is shown.
export function autoTopupErrorKey(result: AutoTopupSaveResult): string | null {
  if (result.error === 'no_prior_purchase') return 'billing.autoTopup.errorNoPriorPurchase';
  if (result.error === 'no_token' || result.status === 401) return 'billing.autoTopup.errorAuth';
  if (result.status === 404) return 'billing.autoTopup.errorEndpointMissing';
  if (result.status === 0) return 'billing.autoTopup.errorNetwork';
  if (result.message) return null;
  return 'billing.autoTopup.error';
}
