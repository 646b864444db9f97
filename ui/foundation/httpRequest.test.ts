import { httpResponse } from '../host/fakeHost';
import type { ApiResponse } from '../host';
import { openTestWindow, type TestWindow } from './testWindow';
import type * as Http from './httpRequest';

let win: TestWindow;
let http: typeof Http;
let respond: () => ApiResponse;

beforeEach(async () => {
  win = await openTestWindow();
  respond = () => httpResponse(200, '');
  win.host.scriptHttp(() => respond());
  http = await import('./httpRequest');
});

afterEach(() => {
  win.dispose();
  vi.unstubAllGlobals();
});

describe('the shared request function', () => {
  let fetchSpy: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    fetchSpy = vi.fn(async () => new Response('from web view', { status: 201, headers: { 'X-Thing': 'v' } }));
    vi.stubGlobal('fetch', fetchSpy);
  });
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ['GET after any host failure', 'GET', 'Request failed: reset (url: u, method: GET)', true],
    ['POST after a refused address', 'POST', 'Refusing request to unapproved host: evil.test', true],
    ['POST after a failure once sent', 'POST', 'Request failed: reset (url: u, method: POST)', false],
    ['DELETE after an unreadable body', 'DELETE', 'Read body failed: eof', false],
  ])('falls back to the web view: %s', async (_name, method, failure, fallsBack) => {
    respond = () => {
      throw failure;
    };
    const sending = http.sendHttpRequest('https://x.test/a', { method, headers: { A: '1' }, body: 'b' });
    if (fallsBack) {
      expect(await sending).toEqual({
        status: 201,
        body: 'from web view',
        headers: { 'content-type': 'text/plain;charset=UTF-8', 'x-thing': 'v' },
      });
      expect(fetchSpy).toHaveBeenCalledWith('https://x.test/a', { method, headers: { A: '1' }, body: 'b' });
    } else {
      await expect(sending).rejects.toBe(failure);
      expect(fetchSpy).not.toHaveBeenCalled();
    }
  });

  it('gives an HTTP error status as a result and fails when both routes fail', async () => {
    respond = () => httpResponse(503, 'busy');
    expect((await http.sendHttpRequest('https://x.test')).status).toBe(503);
    respond = () => {
      throw 'Request failed: x';
    };
    fetchSpy.mockRejectedValue(new TypeError('Load failed'));
    await expect(http.sendHttpRequest('https://x.test')).rejects.toThrow('Load failed');
  });
});
