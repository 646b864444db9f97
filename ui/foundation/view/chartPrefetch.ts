// The charting library is a large chunk of its own. The first visit of a screen with a chart used to
// fetch and evaluate it on the way, before anything of the screen could show. Soon after the first
// frame, at a quiet moment, the chunk is fetched and evaluated once, so that a screen's first visit
// finds it ready.
const TICK_MS = 50;
const LATE_MS = 25;
const QUIET_TICKS = 4;
const INPUT_QUIET_MS = 1_000;
const CHANGE_QUIET_MS = 300;
const INPUT_EVENTS = ['keydown', 'pointerdown', 'wheel'] as const;

export interface ChartPrefetchOptions {
  // How long after the call the prefetch looks for a quiet moment at the earliest.
  delayMs?: number;
  load?: () => Promise<unknown>;
}

// Quiet: the last few timer ticks came on time (nothing long ran in between), the user has not typed,
// clicked or scrolled for a while, and the page has not changed for a moment (an answer streaming in,
// a screen being built). The returned function stops the prefetch if it has not started yet.
export function prefetchChartsWhenIdle(options: ChartPrefetchOptions = {}): () => void {
  const load = options.load ?? (() => import('./chartParts'));
  let timer: ReturnType<typeof setTimeout> | undefined;
  let lastInput = -Infinity;
  let lastChange = -Infinity;
  const onInput = () => (lastInput = performance.now());
  for (const type of INPUT_EVENTS) window.addEventListener(type, onInput, { capture: true, passive: true });
  const changes = new MutationObserver(() => (lastChange = performance.now()));
  changes.observe(document.documentElement, { childList: true, characterData: true, subtree: true });

  function stop() {
    clearTimeout(timer);
    for (const type of INPUT_EVENTS) window.removeEventListener(type, onInput, { capture: true });
    changes.disconnect();
  }

  let onTime = 0;
  let due = 0;
  const tick = () => {
    const now = performance.now();
    const quiet = now - due < LATE_MS && now - lastInput > INPUT_QUIET_MS && now - lastChange > CHANGE_QUIET_MS;
    onTime = quiet ? onTime + 1 : 0;
    if (onTime >= QUIET_TICKS) {
      stop();
      load().catch((error: unknown) => console.warn('[charts] prefetch of the chart code failed:', error));
      return;
    }
    due = now + TICK_MS;
    timer = setTimeout(tick, TICK_MS);
  };
  timer = setTimeout(() => {
    due = performance.now() + TICK_MS;
    timer = setTimeout(tick, TICK_MS);
  }, options.delayMs ?? 500);
  return stop;
}
