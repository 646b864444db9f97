// The text of a failure for a log line or a message: an error's message, anything else as text (the
// host rejects a call with its failure text).
export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
