import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { prefetchChartsWhenIdle } from './chartPrefetch';

// The page's clock is the fake timers' clock plus `busy`, the time long tasks took that the timers
// did not see: a jump in it makes the next timer tick late, as a long task would.
let busy = 0;
beforeEach(() => {
  busy = 0;
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
  vi.spyOn(performance, 'now').mockImplementation(() => Date.now() + busy);
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

function prefetch() {
  const load = vi.fn(() => Promise.resolve());
  const stop = prefetchChartsWhenIdle({ delayMs: 500, load });
  return { load, stop };
}

const pass = (ms: number) => vi.advanceTimersByTimeAsync(ms);

describe('chart prefetch', () => {
  it('fetches the chunk once, only after the delay and a quiet moment', async () => {
    const { load } = prefetch();
    await pass(650);
    expect(load).not.toHaveBeenCalled();
    await pass(100);
    expect(load).toHaveBeenCalledTimes(1);
    await pass(10_000);
    expect(load).toHaveBeenCalledTimes(1);
  });

  // Each use holds the fetch back: an input by a second, a change of the page by a moment, a long task
  // until the timer has come on time for a while again.
  it.each([
    ['a key pressed', () => window.dispatchEvent(new KeyboardEvent('keydown')), 1_000],
    ['a click', () => window.dispatchEvent(new Event('pointerdown')), 1_000],
    ['the wheel turned', () => window.dispatchEvent(new Event('wheel')), 1_000],
    ['the page changing', () => document.body.append('x'), 300],
    ['a long task', () => (busy += 200), 200],
  ])('holds back while the window is in use: %s', async (_, use, holdMs) => {
    const { load } = prefetch();
    await pass(600);
    use();
    await pass(holdMs - 50);
    expect(load).not.toHaveBeenCalled();
    await pass(250);
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('fetches nothing once stopped, and a failed fetch is only reported', async () => {
    const { load, stop } = prefetch();
    await pass(600);
    stop();
    await pass(10_000);
    expect(load).not.toHaveBeenCalled();

    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    prefetchChartsWhenIdle({ delayMs: 0, load: () => Promise.reject(new Error('offline')) });
    await pass(1_000);
    expect(warn).toHaveBeenCalledTimes(1);
  });
});
