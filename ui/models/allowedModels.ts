// Which catalogue models the signed-in account may use, in the compact form the model store reads:
// the allowed ids and, per model, whether it is usable and why not.
import { invoke } from '../host';
import { getAccessToken } from '../account';
import { getWebBase } from '../foundation/urls';

export interface AllowedModelMeta {
  id: string;
  availableForUser: boolean;
  unavailableReason: string | null;
  isDeprecated: boolean;
}

export interface AllowedModelsResult {
  allowedModelIds: string[];
  filteredBy: string;
  meta: Record<string, AllowedModelMeta>;
}

export const ALLOWED_MODELS_TTL_MS = 300_000;

let cache: { result: AllowedModelsResult; fetchedAtMs: number } | null = null;
let rawShapeLogged = false;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function metaOf(id: string, fields: Record<string, unknown>): AllowedModelMeta {
  const available = fields.available_for_user ?? fields.availableForUser;
  const reason = fields.unavailable_reason ?? fields.unavailableReason;
  const deprecated = fields.is_deprecated ?? fields.isDeprecated;
  return {
    id,
    availableForUser: available !== false,
    unavailableReason: typeof reason === 'string' && reason ? reason : null,
    isDeprecated: deprecated === true,
  };
}

export function parseAllowedModels(answer: unknown): AllowedModelsResult | null {
  if (!isObject(answer)) return null;
  const filteredBy =
    typeof answer.filteredBy === 'string' && answer.filteredBy
      ? answer.filteredBy
      : typeof answer.filtered_by === 'string' && answer.filtered_by
        ? answer.filtered_by
        : '';
  if (Array.isArray(answer.allowedModelIds)) {
    const ids = answer.allowedModelIds.filter((id): id is string => typeof id === 'string');
    return { allowedModelIds: ids, filteredBy, meta: {} };
  }
  if (!Array.isArray(answer.models)) return null;
  const elements: unknown[] = answer.models;
  const ids: string[] = [];
  const meta: Record<string, AllowedModelMeta> = Object.create(null) as Record<string, AllowedModelMeta>;
  for (const element of elements) {
    if (typeof element === 'string') {
      ids.push(element);
      meta[element] = { id: element, availableForUser: true, unavailableReason: null, isDeprecated: false };
    } else if (isObject(element) && typeof element.id === 'string') {
      ids.push(element.id);
      meta[element.id] = metaOf(element.id, element);
    }
  }
  const allTexts = elements.every((e) => typeof e === 'string');
  const allObjects = elements.every((e) => isObject(e) && typeof e.id === 'string');
  if (!allTexts && !allObjects) {
    console.warn(`[allowedModels] mixed element shapes; parsed ${ids.length}/${elements.length}`);
  }
  const metaIsEmpty = Object.keys(meta).length === 0;
  const allowedModelIds = metaIsEmpty ? ids : ids.filter((id) => meta[id]?.availableForUser !== false);
  return { allowedModelIds, filteredBy, meta: { ...meta } };
}

export async function fetchAllowedModels(app = 'kvx'): Promise<AllowedModelsResult | null> {
  if (cache && Date.now() - cache.fetchedAtMs < ALLOWED_MODELS_TTL_MS) return cache.result;
  const token = await getAccessToken();
  if (!token) return null;
  let response;
  try {
    response = await invoke('http_request', {
      req: {
        url: `${getWebBase()}/api/me/allowed-models?app=${encodeURIComponent(app)}`,
        method: 'GET',
        headers: { Authorization: `Bearer ${token}`, Accept: 'application/json' },
        body: null,
      },
    });
  } catch (error) {
    console.warn('[allowedModels] fetch error:', error);
    return null;
  }
  if (response.status === 404) return null;
  if (response.status !== 200) {
    console.warn(`[allowedModels] /api/me/allowed-models returned ${response.status}`);
    return null;
  }
  let answer: unknown;
  try {
    answer = JSON.parse(response.body);
  } catch (error) {
    console.warn('[allowedModels] parse error, treating as no filter:', error);
    return null;
  }
  if (!rawShapeLogged) {
    rawShapeLogged = true;
    console.debug('[allowedModels] Quarn raw shape:', isObject(answer) ? Object.keys(answer) : []);
  }
  const result = parseAllowedModels(answer);
  if (!result) {
    console.warn(
      '[allowedModels] no recognisable id field in response (expected allowedModelIds or models); treating as no filter',
    );
    return null;
  }
  cache = { result, fetchedAtMs: Date.now() };
  return result;
}

export function getCachedAllowedModels(): AllowedModelsResult | null {
  return cache?.result ?? null;
}

export function invalidateAllowedModels(): void {
  cache = null;
}
