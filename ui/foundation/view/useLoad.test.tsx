import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { useLoad } from './useLoad';

afterEach(cleanup);

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (failure: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

describe('useLoad', () => {
  it.each([
    ['rows', ['x'], { data: ['x'], error: '', empty: false }],
    ['nothing', [], { data: [], error: '', empty: true }],
  ])('loads %s once, then is no longer loading', async (_, answer, expected) => {
    let calls = 0;
    const { result, rerender } = renderHook(() =>
      useLoad<string[]>(
        () => {
          calls++;
          return Promise.resolve(answer);
        },
        [],
        (rows) => rows.length === 0,
      ),
    );
    expect(result.current).toMatchObject({ loading: true, empty: false });
    await waitFor(() => expect(result.current.loading).toBe(false));
    rerender();
    expect(result.current).toMatchObject(expected);
    expect(calls).toBe(1);
  });

  it('shows the failure’s text and keeps the first data', async () => {
    const { result } = renderHook(() => useLoad(() => Promise.reject(new Error('disk gone')), 7));
    await waitFor(() => expect(result.current.loading).toBe(false));
    expect(result.current).toMatchObject({ data: 7, error: 'disk gone', empty: false });
  });

  it('drops an answer that arrives after the screen has gone', async () => {
    const pending = deferred<number>();
    const { result, unmount } = renderHook(() => useLoad(() => pending.promise, 0));
    const seen = result.current;
    expect(seen.open()).toBe(true);
    unmount();
    expect(seen.open()).toBe(false);
    await act(async () => pending.resolve(5));
    expect(result.current).toMatchObject({ data: 0, loading: true });
  });
});
