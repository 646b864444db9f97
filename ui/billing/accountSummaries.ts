// The account's plan, its employees and its number of API keys, for the dashboard snapshot.
import type { ApiResponse } from '../host';
import { apiRequest } from '../foundation/apiRequest';
import { getAccessToken } from '../account';
import { useSettingsStore } from '../foundation/settingsStore';

export interface PlanInfo {
  planCode: string;
  planName: string;
  employeeCount: number;
  companyName: string | null;
}

export interface Employee {
  name: string;
  email: string;
  role: string;
  active: boolean;
}

type ServerObject = Record<string, unknown>;

const isObject = (value: unknown): value is ServerObject =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

// The first key holding something other than null.
function pick(server: ServerObject, keys: string[]): unknown {
  for (const key of keys) if (server[key] !== undefined && server[key] !== null) return server[key];
  return undefined;
}

// Texts, numbers and booleans in their text form; an object or list counts as missing, so a card never
// shows "[object Object]".
function text(server: ServerObject, keys: string[], fallback: string): string;
function text(server: ServerObject, keys: string[], fallback: null): string | null;
function text(server: ServerObject, keys: string[], fallback: string | null): string | null {
  const value = pick(server, keys);
  if (typeof value === 'string') return value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  return fallback;
}

function number(server: ServerObject, keys: string[], fallback: number): number {
  const value = pick(server, keys);
  if (value === undefined) return fallback;
  if (typeof value === 'number') return value;
  if (typeof value === 'string' && /^\s*-?(\d+\.?\d*|\.\d+)\s*$/.test(value)) return Number(value);
  return NaN;
}

const truthy = (value: unknown) => value !== false && value !== 0 && value !== '' && value !== null;

export function readPlan(server: ServerObject): PlanInfo {
  return {
    planCode: text(server, ['plan_code', 'planCode', 'plan'], 'free-plan'),
    planName: text(server, ['plan_name', 'planName', 'plan'], 'Free plan'),
    employeeCount: number(server, ['employee_count', 'employeeCount'], 1),
    companyName: text(server, ['company_name', 'companyName'], null),
  };
}

export function readEmployee(server: ServerObject): Employee {
  const active = pick(server, ['active', 'is_active']);
  return {
    name: text(server, ['name', 'full_name'], ''),
    email: text(server, ['email'], ''),
    role: text(server, ['role'], 'Member'),
    active: active === undefined ? true : truthy(active),
  };
}

// A GET of the account service with the access token, whatever its status; null without a token or answer.
export async function accountGet(path: string): Promise<ApiResponse | null> {
  try {
    const token = await getAccessToken();
    if (!token) return null;
    return await apiRequest(path, { auth: token });
  } catch {
    return null;
  }
}

async function getJson(path: string): Promise<unknown> {
  const response = await accountGet(path);
  if (!response || response.status !== 200) return undefined;
  try {
    return JSON.parse(response.body) as unknown;
  } catch {
    return undefined;
  }
}

export async function fetchPlan(): Promise<PlanInfo | null> {
  const body = await getJson('/api/me/plan');
  return isObject(body) ? readPlan(body) : null;
}

export async function fetchEmployees(): Promise<Employee[] | null> {
  const body = await getJson('/api/me/employees');
  if (!isObject(body) || !Array.isArray(body.employees)) return null;
  return body.employees.filter(isObject).map(readEmployee);
}

// Whether the proxy key is held; a store that cannot be read counts as not holding it.
function proxyKeyHeld(): boolean {
  try {
    return useSettingsStore.getState().corvinaApiKey !== '';
  } catch {
    return false;
  }
}

export async function fetchApiKeyCount(): Promise<number | null> {
  const summary = await getJson('/api/me/api-keys-summary');
  if (isObject(summary)) {
    const count = ['count', 'total', 'active_count']
      .map((key) => summary[key])
      .find((value) => typeof value === 'number');
    if (typeof count === 'number' && Number.isFinite(count)) return count;
  }
  const list = await getJson('/api/me/provider-keys');
  if (isObject(list) && Array.isArray(list.keys)) {
    return list.keys.length + (proxyKeyHeld() ? 1 : 0);
  }
  return null;
}
