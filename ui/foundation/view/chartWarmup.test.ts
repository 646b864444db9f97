import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { warmChartsWhenIdle } from './chartWarmup';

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

function warmup(stepCount = 3) {
  const ran: number[] = [];
  const steps = Array.from({ length: stepCount }, (_, index) => () => ran.push(index));
  const load = vi.fn(() => Promise.resolve({ warmupSteps: steps }));
  const stop = warmChartsWhenIdle({ delayMs: 500, load });
  return { ran, load, stop };
}

// Advances the timers `ms` and lets a resolved load hand over its steps.
async function pass(ms: number) {
  await vi.advanceTimersByTimeAsync(ms);
}

describe('chart warm-up', () => {
  it('fetches the chunk only after the delay and a quiet moment, then runs one step per quiet moment, in order', async () => {
    const { ran, load } = warmup();
    await pass(500);
    expect(load).not.toHaveBeenCalled();
    await pass(200);
    expect(load).toHaveBeenCalledTimes(1);
    expect(ran).toEqual([]);
    await pass(200);
    expect(ran).toEqual([0]);
    await pass(200);
    expect(ran).toEqual([0, 1]);
    await pass(2_000);
    expect(ran).toEqual([0, 1, 2]);
    expect(load).toHaveBeenCalledTimes(1);
  });

  // Each use holds the next step back: an input by a second, a change of the page by a moment, a long
  // task until the timer has come on time for a while again.
  it.each([
    ['a key pressed', () => window.dispatchEvent(new KeyboardEvent('keydown')), 1_000, 400],
    ['a click', () => window.dispatchEvent(new Event('pointerdown')), 1_000, 400],
    ['the wheel turned', () => window.dispatchEvent(new Event('wheel')), 1_000, 400],
    ['a long task', () => (busy += 200), 200, 250],
    ['the page changing', () => document.body.append('x'), 300, 250],
  ])('holds back while the window is in use: %s', async (_, use, holdMs, withinMs) => {
    const { ran, load } = warmup(2);
    await pass(600);
    use();
    await pass(holdMs - 50);
    expect(load).not.toHaveBeenCalled();
    await pass(withinMs);
    expect(load).toHaveBeenCalledTimes(1);
    expect(ran).toEqual([]);
    use();
    await pass(holdMs - 50);
    expect(ran).toEqual([]);
    await pass(withinMs);
    expect(ran).toEqual([0]);
  });

  it('stops: before the chunk is fetched, between steps, and at a failing step', async () => {
    const early = warmup();
    await pass(300);
    early.stop();
    await pass(5_000);
    expect(early.load).not.toHaveBeenCalled();

    const between = warmup();
    await pass(900);
    expect(between.ran).toEqual([0]);
    between.stop();
    await pass(5_000);
    expect(between.ran).toEqual([0]);

    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const ran: string[] = [];
    const failing = [
      () => ran.push('a'),
      () => {
        throw new Error('no');
      },
      () => ran.push('c'),
    ];
    warmChartsWhenIdle({ delayMs: 0, load: () => Promise.resolve({ warmupSteps: failing }) });
    await pass(5_000);
    expect(ran).toEqual(['a']);
    expect(warn).toHaveBeenCalledTimes(1);
  });
});
