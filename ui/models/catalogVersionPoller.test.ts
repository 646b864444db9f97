import { httpResponse } from '../host/fakeHost';
import type { ApiRequest, ApiResponse } from '../host';
import { openTestWindow, type TestWindow } from '../foundation/testWindow';

const events = vi.hoisted(() => ({ calls: [] as string[] }));
vi.mock('./modelStore', () => ({
  useModelStore: {
    getState: () => ({
      loadAllowedModels: async () => void events.calls.push('loadAllowedModels'),
      loadModels: async () => void events.calls.push('loadModels'),
    }),
  },
}));
vi.mock('./allowedModels', () => ({ invalidateAllowedModels: () => events.calls.push('invalidateAllowedModels') }));
vi.mock('./providersApi', () => ({
  invalidateAllowedModelsRich: () => events.calls.push('invalidateAllowedModelsRich'),
}));

let win: TestWindow;
let poller: typeof import('./catalogVersionPoller');
let requests: ApiRequest[];
let answers: ApiResponse[];
let visibility: DocumentVisibilityState;

beforeEach(async () => {
  vi.useFakeTimers();
  win = await openTestWindow();
  events.calls = [];
  // Each window answers from its own queue: listeners of earlier tests' windows stay on the page.
  const queue: ApiResponse[] = [];
  answers = queue;
  visibility = 'visible';
  vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility);
  requests = win.host.scriptHttp(() => queue.shift() ?? httpResponse(500));
  poller = await import('./catalogVersionPoller');
});

afterEach(() => {
  poller.stopCatalogVersionPolling();
  win.dispose();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const version = (v: unknown) => httpResponse(200, { version: v });
const settle = () => vi.advanceTimersByTimeAsync(0);

it('reloads once when the version goes 7, 7, 8', async () => {
  answers.push(version(7), version(7), version(8));
  poller.startCatalogVersionPolling();
  await settle();
  await vi.advanceTimersByTimeAsync(30_000);
  expect(events.calls).toEqual([]);
  await vi.advanceTimersByTimeAsync(30_000);
  expect(events.calls).toEqual([
    'invalidateAllowedModels',
    'invalidateAllowedModelsRich',
    'loadAllowedModels',
    'loadModels',
  ]);
  expect(requests).toHaveLength(3);
  expect(requests[0]).toEqual({
    url: 'https://tamrik.no/api/catalog/v1/version',
    method: 'GET',
    headers: { Accept: 'application/json' },
    body: null,
  });
});

it('compares versions by their JSON text', async () => {
  answers.push(version({ major: 1 }), version({ major: 1 }), version('7'), version(7));
  poller.startCatalogVersionPolling();
  await settle();
  await vi.advanceTimersByTimeAsync(30_000);
  expect(events.calls).toEqual([]);
  await vi.advanceTimersByTimeAsync(30_000);
  await vi.advanceTimersByTimeAsync(30_000);
  expect(events.calls.filter((c) => c === 'loadModels')).toHaveLength(2);
});

it('asks nothing while the page is hidden, and polls at a focus', async () => {
  answers.push(version(1));
  poller.startCatalogVersionPolling();
  await settle();
  visibility = 'hidden';
  await vi.advanceTimersByTimeAsync(90_000);
  expect(requests).toHaveLength(1);
  answers.push(version(2));
  window.dispatchEvent(new Event('focus'));
  await settle();
  expect(requests).toHaveLength(2);
  expect(events.calls).toContain('loadModels');
});

it.each([[null], [0], [''], [false]])('ignores the version %j', async (v) => {
  answers.push(version(1), version(v));
  poller.startCatalogVersionPolling();
  await settle();
  await vi.advanceTimersByTimeAsync(30_000);
  expect(events.calls).toEqual([]);
});

it('a stop forgets the baseline; a restart sets it again; a second start while running does nothing', async () => {
  answers.push(version(1));
  poller.startCatalogVersionPolling();
  poller.startCatalogVersionPolling();
  await settle();
  expect(requests).toHaveLength(1);
  poller.stopCatalogVersionPolling();
  answers.push(version(2));
  poller.startCatalogVersionPolling();
  await settle();
  expect(events.calls).toEqual([]);
  answers.push(version(2));
  await vi.advanceTimersByTimeAsync(30_000);
  expect(events.calls).toEqual([]);
});
