// Requests to the maker's web API: a path on the web base, JSON accepted, and the access token when the
// caller has one. The outbox keeps its own sending rules.
import { invoke, type ApiResponse } from '../host';
import { useSettingsStore, type SettingsStore } from './settings/store';
import { getWebBase } from './urls';

export interface ApiRequestInit {
  method: string;
  headers: Record<string, string>;
  body: string | null;
}

export interface ApiRequestOptions {
  method?: string;
  // Added over the defaults; a caller's header of the same name wins, in the caller's place.
  headers?: Record<string, string>;
  // The "Accept" header sent unless the caller names its own; null sends none.
  accept?: string | null;
  body?: string | null;
  // The access token to send as "Bearer"; nothing is added without one.
  auth?: string | null;
  store?: SettingsStore;
  // The request function; the host's `http_request` unless the caller needs another.
  send?: (url: string, init: ApiRequestInit) => Promise<ApiResponse>;
}

const sendThroughHost = (url: string, init: ApiRequestInit) => invoke('http_request', { req: { url, ...init } });

export async function apiRequest(path: string, options: ApiRequestOptions = {}): Promise<ApiResponse> {
  const { method = 'GET', body = null, auth, accept = 'application/json', store = useSettingsStore } = options;
  const { send = sendThroughHost } = options;
  const headers: Record<string, string> = {};
  if (auth) headers.Authorization = `Bearer ${auth}`;
  if (accept !== null && !(options.headers && 'Accept' in options.headers)) headers.Accept = accept;
  Object.assign(headers, options.headers);
  return send(getWebBase(store) + path, { method, headers, body });
}
