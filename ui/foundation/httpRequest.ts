// The shared request function for addresses outside the web base: through the host, with the web
// view's own request function as the second route.
import { invoke, type ApiResponse } from '../host';

export interface HttpRequestOptions {
  method?: string;
  headers?: Record<string, string>;
  body?: string | null;
}

function failureText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return '';
}

// True when the host's failure says the request never left: the address was refused, or the bridge has
// no such command. Only then may a request that changes something be sent again another way.
function nothingWasSent(error: unknown): boolean {
  const text = failureText(error);
  return text.startsWith('Refusing request to unapproved host') || /^Command \S+ not found/.test(text);
}

// The shared request function: through the host; when the host's call fails, once more through the
// web view's own request function. A request other than GET is repeated only when nothing was sent,
// so a chat call is never made twice.
export async function sendHttpRequest(url: string, options: HttpRequestOptions = {}): Promise<ApiResponse> {
  const method = options.method ?? 'GET';
  const headers = options.headers ?? {};
  const body = options.body ?? null;
  try {
    return await invoke('http_request', { req: { url, method, headers, body } });
  } catch (hostError) {
    if (method.toUpperCase() !== 'GET' && !nothingWasSent(hostError)) throw hostError;
    const response = await fetch(url, { method, headers, body: body ?? undefined });
    const responseHeaders: Record<string, string> = {};
    response.headers.forEach((value, name) => {
      responseHeaders[name.toLowerCase()] = value;
    });
    return { status: response.status, body: await response.text(), headers: responseHeaders };
  }
}
