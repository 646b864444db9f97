// Test support of the billing modules: a fresh window on the fake host with scripted answers of the
// account service, routed by method and path.
import { configure } from '@testing-library/dom';
import type { ApiRequest, ApiResponse } from '../host';
import { httpResponse } from '../host/fakeHost';
import { openTestWindow, type TestWindow } from '../foundation/testWindow';

// Answers come through the fake host's promise chain; on a busy machine that can take more than a second.
configure({ asyncUtilTimeout: 10_000 });

export type Route = (req: ApiRequest) => ApiResponse | Promise<ApiResponse>;

export interface BillingWindow extends TestWindow {
  // Answers "METHOD /path" (the path without the web base and query); unrouted calls get 404.
  routes: Map<string, Route>;
  requests: ApiRequest[];
  // Paths of the requests made so far, as "METHOD /path".
  seen(): string[];
}

export const routeKey = (req: ApiRequest) => `${req.method} ${new URL(req.url).pathname}`;

export async function openBillingWindow(): Promise<BillingWindow> {
  const window = await openTestWindow();
  const routes = new Map<string, Route>();
  const requests = window.host.scriptHttp((req) => {
    const route = routes.get(routeKey(req));
    return route ? route(req) : httpResponse(404, 'not found');
  });
  return { ...window, routes, requests, seen: () => requests.map(routeKey) };
}

// A promise with its resolver outside, to finish answers in a chosen order.
export function deferred<T>(): { promise: Promise<T>; resolve: (value: T) => void } {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}
