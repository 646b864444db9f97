// Reading JSON that comes from elsewhere (answers, saved copies): an object here is a value of type
// object that is neither null nor a list.
export type JsonObject = Record<string, unknown>;

export function isObject(value: unknown): value is JsonObject {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// The value when it is an object, else null.
export function asObject(value: unknown): JsonObject | null {
  return isObject(value) ? value : null;
}

// The value when it is an object, else an empty one.
export function objectOr(value: unknown): JsonObject {
  return isObject(value) ? value : {};
}

// A JSON text that holds an object, or null for anything else (a list, a number, not JSON at all).
export function jsonObject(text: string): JsonObject | null {
  try {
    return asObject(JSON.parse(text));
  } catch {
    return null;
  }
}
