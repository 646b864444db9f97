// The charting library is large and slow the first time it runs: its chunk has to be fetched and
// evaluated, and WebKit compiles each of its functions on first use. A chart's first showing paid all
// of that at once (a freeze of several hundred milliseconds at the lab's result, a slow first visit of
// the dashboard). Soon after the first frame, while the window is quiet, the chunk is fetched and small
// charts are drawn off screen, one step per task, so that the first real chart finds its code ready.
type Step = () => unknown;

// Quiet: the last few timer ticks came on time (nothing long ran in between), the user has not typed,
// clicked or scrolled for a while, and the page has not changed for a moment (an answer streaming in,
// a screen being built).
const TICK_MS = 50;
const LATE_MS = 25;
const QUIET_TICKS = 4;
const INPUT_QUIET_MS = 1_000;
const CHANGE_QUIET_MS = 300;
const INPUT_EVENTS = ['keydown', 'pointerdown', 'wheel'] as const;

export interface ChartWarmupOptions {
  // How long after the call the warm-up looks for a quiet moment at the earliest.
  delayMs?: number;
  load?: () => Promise<{ warmupSteps: Step[] }>;
}

// Starts the warm-up; the returned function stops whatever of it has not run yet.
export function warmChartsWhenIdle(options: ChartWarmupOptions = {}): () => void {
  const load = options.load ?? (() => import('./chartWarmupBody'));
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let lastInput = -Infinity;
  let lastChange = -Infinity;
  const onInput = () => (lastInput = performance.now());
  for (const type of INPUT_EVENTS) window.addEventListener(type, onInput, { capture: true, passive: true });
  const changes = new MutationObserver(() => (lastChange = performance.now()));
  changes.observe(document.documentElement, { childList: true, characterData: true, subtree: true });

  // Runs `task` at the next quiet moment.
  const whenQuiet = (task: () => void) => {
    let onTime = 0;
    let due = performance.now() + TICK_MS;
    const tick = () => {
      if (stopped) return;
      const now = performance.now();
      const quiet = now - due < LATE_MS && now - lastInput > INPUT_QUIET_MS && now - lastChange > CHANGE_QUIET_MS;
      onTime = quiet ? onTime + 1 : 0;
      if (onTime >= QUIET_TICKS) return task();
      due = now + TICK_MS;
      timer = setTimeout(tick, TICK_MS);
    };
    timer = setTimeout(tick, TICK_MS);
  };

  const run = (steps: Step[]) => {
    const [step, ...rest] = steps;
    if (!step) return stop();
    whenQuiet(() => {
      try {
        step();
      } catch (error) {
        console.warn('[charts] warm-up step failed:', error);
        return stop();
      }
      run(rest);
    });
  };

  function stop() {
    stopped = true;
    clearTimeout(timer);
    for (const type of INPUT_EVENTS) window.removeEventListener(type, onInput, { capture: true });
    changes.disconnect();
  }

  timer = setTimeout(
    () =>
      whenQuiet(() => {
        load().then(
          (body) => {
            if (!stopped) run(body.warmupSteps);
          },
          (error: unknown) => {
            console.warn('[charts] warm-up chunk failed to load:', error);
            stop();
          },
        );
      }),
    options.delayMs ?? 500,
  );
  return stop;
}
