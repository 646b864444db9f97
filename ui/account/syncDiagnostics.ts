// Probes of the account endpoints for the administrator tools. Every body shown passes the masker,
// and a token or key is reported by presence and length only.
import { invoke } from '../host';
import { maskBody } from './masking';
import { getAccessToken } from './session';
import { getAuthority } from './signIn';
import { asObject } from '../foundation/json';
import { errorText } from '../foundation/errorText';

export const DIAGNOSTIC_ENDPOINTS = [
  '/api/me',
  '/api/me/credits',
  '/api/me/billing-settings',
  '/api/me/customer-type',
  '/api/me/account-status',
  '/api/me/allowed-models?app=kvx',
  '/api/me/api-settings',
  '/api/me/theme',
  '/api/me/api-keys-summary',
  '/api/me/plan',
  '/api/me/employees',
  '/api/me/corvina-key',
  '/api/me/autotopup',
  '/api/account/balance',
  '/api/account/preferences',
  '/api/account/corvina-key?app=kvx',
  '/api/exchange-rates',
] as const;

export const PREVIEW_LIMIT = 500;
export const PROFILE_PREVIEW_LIMIT = 800;

export interface SyncProbeResult {
  url: string;
  method: 'GET';
  authPrefix: string;
  status: number;
  bodyPreview: string;
  ok: boolean;
  error?: string;
}

export interface SyncDiagnosticsReport {
  generatedAt: string;
  base: string;
  hasToken: boolean;
  tokenLength: number;
  results: SyncProbeResult[];
  summary: {
    total: number;
    ok: number;
    unauthorized: number;
    notFound: number;
    serverError: number;
    networkError: number;
  };
}

export function maskedAuthorization(token: string): string {
  return token ? `Bearer (${token.length} tegn)` : '(none)';
}

function headersFor(token: string): Record<string, string> {
  return token ? { Authorization: `Bearer ${token}`, Accept: 'application/json' } : { Accept: 'application/json' };
}

export async function probeDiagnosticEndpoint(url: string, token: string): Promise<SyncProbeResult> {
  const base = { url, method: 'GET' as const, authPrefix: maskedAuthorization(token) };
  try {
    const response = await invoke('http_request', {
      req: { url, method: 'GET', headers: headersFor(token), body: null },
    });
    return {
      ...base,
      status: response.status,
      bodyPreview: maskBody(response.body, PREVIEW_LIMIT),
      ok: response.status >= 200 && response.status <= 299,
    };
  } catch (error) {
    return { ...base, status: 0, bodyPreview: '', ok: false, error: errorText(error) };
  }
}

export async function runSyncDiagnostics(): Promise<SyncDiagnosticsReport> {
  const base = getAuthority().replace(/\/$/, '');
  const token = (await getAccessToken()) ?? '';
  const results: SyncProbeResult[] = [];
  for (const path of DIAGNOSTIC_ENDPOINTS) results.push(await probeDiagnosticEndpoint(base + path, token));
  return {
    generatedAt: new Date().toISOString(),
    base,
    hasToken: token !== '',
    tokenLength: token.length,
    results,
    summary: {
      total: results.length,
      ok: results.filter((r) => r.ok).length,
      unauthorized: results.filter((r) => r.status === 401).length,
      notFound: results.filter((r) => r.status === 404).length,
      serverError: results.filter((r) => r.status >= 500).length,
      networkError: results.filter((r) => r.status === 0).length,
    },
  };
}

export function formatSyncDiagnostics(report: SyncDiagnosticsReport): string {
  const s = report.summary;
  const lines = [
    '# fra-kvx-008-synk-feil-diagnose',
    '',
    `**Generert:** ${report.generatedAt}`,
    `**Base:** ${report.base}`,
    `**Token i keychain:** ${report.hasToken ? `ja (${report.tokenLength} tegn)` : 'NEI — login mangler'}`,
    '',
    '## Sammendrag',
    '',
    `- Totalt probet: ${s.total}`,
    `- 2xx OK: ${s.ok}`,
    `- 401 Unauthorized: ${s.unauthorized}`,
    `- 404 Not Found: ${s.notFound}`,
    `- 5xx Server error: ${s.serverError}`,
    `- 0 Network/transport error: ${s.networkError}`,
    '',
    '## Per-endpoint',
    '',
  ];
  for (const r of report.results) {
    lines.push(`### ${r.method} ${r.url}`, '', `- **Auth:** ${r.authPrefix}`);
    lines.push(`- **Status:** ${r.status}${r.error ? ` (network error: ${r.error})` : ''}`);
    if (r.bodyPreview) lines.push('- **Body (≤500 tegn):**', '', '```', r.bodyPreview, '```');
    else if (!r.error) lines.push('- **Body:** _(empty)_');
    lines.push('');
  }
  return lines.join('\n');
}

// ---- the two endpoint probes ----

export interface CorvinaKeyProbeResult {
  url: string;
  hasToken: boolean;
  status: number;
  preview: string;
  keyLength: number | null;
  error?: string;
}

export interface ProfileProbeResult {
  url: string;
  hasToken: boolean;
  status: number;
  preview: string;
  keys: string[];
  agentIdFound: string;
  agentCodeFound: string;
  error?: string;
}

const parse = (text: string): unknown => {
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
};

function firstText(candidates: unknown[]): string {
  for (const value of candidates) if (typeof value === 'string' && value !== '') return value;
  return '';
}

async function probe(url: string, limit: number) {
  const token = await getAccessToken();
  if (!token) return { token: '', error: 'no access token' as string | undefined, status: 0, body: '', preview: '' };
  try {
    const response = await invoke('http_request', {
      req: { url, method: 'GET', headers: headersFor(token), body: null },
    });
    return {
      token,
      error: undefined,
      status: response.status,
      body: response.body,
      preview: maskBody(response.body, limit),
    };
  } catch (error) {
    return { token, error: errorText(error), status: 0, body: '', preview: '' };
  }
}

export async function probeCorvinaKeyEndpoint(): Promise<CorvinaKeyProbeResult> {
  const url = `${getAuthority()}api/account/corvina-key?app=kvx`;
  const p = await probe(url, PREVIEW_LIMIT);
  const key = asObject(parse(p.body))?.corvinaKey;
  const result: CorvinaKeyProbeResult = {
    url,
    hasToken: p.token !== '',
    status: p.status,
    preview: p.preview,
    keyLength: typeof key === 'string' && key !== '' ? key.length : null,
  };
  if (p.error) result.error = p.error;
  return result;
}

export async function probeProfileEndpoint(): Promise<ProfileProbeResult> {
  const url = `${getAuthority()}api/me`;
  const p = await probe(url, PROFILE_PREVIEW_LIMIT);
  const body = asObject(parse(p.body));
  const agent = asObject(body?.agent);
  const assigned = asObject(body?.assignedAgent);
  const agentProfile = asObject(body?.agentProfile);
  const result: ProfileProbeResult = {
    url,
    hasToken: p.token !== '',
    status: p.status,
    preview: p.preview,
    keys: body ? Object.keys(body) : [],
    agentIdFound: body ? firstText([body.agentId, body.agent_id, body.AgentId, agent?.id, assigned?.id]) : '',
    agentCodeFound: body
      ? firstText([body.agentCode, body.agent_code, body.AgentCode, agent?.code, agentProfile?.agentCode])
      : '',
  };
  if (p.error) result.error = p.error;
  return result;
}

export function corvinaKeyLines(r: CorvinaKeyProbeResult, copy: boolean): string[] {
  const pad = (label: string, wide: string) => (copy ? wide : label);
  const lines = [
    `${pad('URL: ', 'URL:   ')}${r.url}`,
    `Token: ${r.hasToken ? 'present' : 'MISSING'}`,
    `Status: ${r.status}`,
  ];
  if (r.error) lines.push(`Error: ${r.error}`);
  lines.push(`Parsed: ${r.keyLength !== null ? `present (${r.keyLength})` : '(none)'}`);
  lines.push(`${pad('Body: ', 'Body:   ')}${r.preview || '(empty)'}`);
  return lines;
}

export function profileLines(r: ProfileProbeResult, copy: boolean): string[] {
  const pad = (label: string, wide: string) => (copy ? wide : label);
  const lines = [
    `${pad('URL: ', 'URL:    ')}${r.url}`,
    `${pad('Token: ', 'Token:  ')}${r.hasToken ? 'present' : 'MISSING'}`,
    `Status: ${r.status}`,
  ];
  if (r.error) lines.push(`Error: ${r.error}`);
  lines.push(`${pad('Keys: ', 'Keys:   ')}${r.keys.length ? r.keys.join(', ') : '(none)'}`);
  lines.push(`${pad('AgentId: ', 'AgentId:   ')}"${r.agentIdFound}"`, `AgentCode: "${r.agentCodeFound}"`);
  lines.push(`${pad('Body: ', 'Body:      ')}${r.preview || '(empty)'}`);
  return lines;
}

export function probeCopyText(key: CorvinaKeyProbeResult | null, profile: ProfileProbeResult | null): string {
  return [
    '=== CORVINA-KEY ENDPOINT ===',
    ...(key ? corvinaKeyLines(key, true) : ['(not probed)']),
    '',
    '=== /api/me ENDPOINT ===',
    ...(profile ? profileLines(profile, true) : ['(not probed)']),
  ].join('\n');
}
