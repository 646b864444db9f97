// The user's per-model preferences (hidden, favourite, own order, last use), kept on the account service.
import { invoke } from '../host';
import { getAccessToken } from '../account';
import { getWebBase } from '../foundation/urls';

export interface ModelPreference {
  modelId: string;
  isHidden: boolean;
  isFavorite: boolean;
  sortOrder: number | null;
  lastUsedUtc: string | null;
}

const PATH = '/api/me/model-preferences';

type Fields = Record<string, unknown>;

function isObject(value: unknown): value is Fields {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

export function readModelPreference(fields: Fields): ModelPreference | null {
  const id = typeof fields.model_id === 'string' ? fields.model_id : fields.modelId;
  if (typeof id !== 'string' || id === '') return null;
  const numberOr = (a: unknown, b: unknown) => (typeof a === 'number' ? a : typeof b === 'number' ? b : null);
  const textOr = (a: unknown, b: unknown) => (typeof a === 'string' ? a : typeof b === 'string' ? b : null);
  return {
    modelId: id,
    isHidden: fields.is_hidden === true || fields.isHidden === true,
    isFavorite: fields.is_favorite === true || fields.isFavorite === true,
    sortOrder: numberOr(fields.sort_order, fields.sortOrder),
    lastUsedUtc: textOr(fields.last_used_utc, fields.lastUsedUtc),
  };
}

// The wire form: only fields holding a value of the right type; the last use is the service's to set.
export function writeModelPreference(preference: ModelPreference): Fields {
  const out: Fields = { model_id: preference.modelId };
  if (typeof preference.isHidden === 'boolean') out.is_hidden = preference.isHidden;
  if (typeof preference.isFavorite === 'boolean') out.is_favorite = preference.isFavorite;
  if (typeof preference.sortOrder === 'number') out.sort_order = preference.sortOrder;
  return out;
}

export async function loadModelPreferences(): Promise<ModelPreference[]> {
  const token = await getAccessToken();
  if (!token) return [];
  let response;
  try {
    response = await invoke('http_request', {
      req: {
        url: `${getWebBase()}${PATH}?app=kvx`,
        method: 'GET',
        headers: { Authorization: `Bearer ${token}`, Accept: 'application/json' },
        body: null,
      },
    });
  } catch (error) {
    console.warn('[modelPreferences] load network error:', error);
    return [];
  }
  if (response.status === 404) return [];
  if (response.status !== 200) {
    console.warn(`[modelPreferences] load returned ${response.status}`);
    return [];
  }
  let answer: unknown;
  try {
    answer = JSON.parse(response.body);
  } catch {
    return [];
  }
  if (!isObject(answer) || !Array.isArray(answer.preferences)) return [];
  const out: ModelPreference[] = [];
  for (const element of answer.preferences) {
    const preference = isObject(element) ? readModelPreference(element) : null;
    if (preference) out.push(preference);
  }
  return out;
}

export async function saveModelPreferences(preferences: ModelPreference[]): Promise<void> {
  const token = await getAccessToken();
  if (!token) return;
  const list = preferences.filter((p) => typeof p.modelId === 'string' && p.modelId !== '').map(writeModelPreference);
  try {
    const response = await invoke('http_request', {
      req: {
        url: `${getWebBase()}${PATH}`,
        method: 'PUT',
        headers: {
          Authorization: `Bearer ${token}`,
          'Content-Type': 'application/json',
          Accept: 'application/json',
        },
        body: JSON.stringify({ app: 'kvx', preferences: list }),
      },
    });
    if (response.status === 404) console.warn('[modelPreferences] PUT 404 — Quarn endpoint not deployed yet');
    else if (response.status >= 400) console.warn(`[modelPreferences] PUT returned ${response.status}`);
  } catch (error) {
    console.warn('[modelPreferences] PUT failed:', error);
  }
}

export async function touchModel(modelId: string): Promise<void> {
  const token = await getAccessToken();
  if (!token) return;
  try {
    const response = await invoke('http_request', {
      req: {
        url: `${getWebBase()}${PATH}/touch`,
        method: 'POST',
        headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
        body: JSON.stringify({ app: 'kvx', model_id: modelId }),
      },
    });
    if (response.status !== 404 && response.status >= 400) {
      console.warn(`[modelPreferences] touch returned ${response.status}`);
    }
  } catch {
    // The next use touches the model again.
  }
}
