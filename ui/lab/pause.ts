// How long the tests' pauses between turns really last. The program always waits the full time;
// builds made for the test suite may shorten the pauses through a local-storage factor, so a full
// run of every built-in test fits in the suite's time.
const SCALE_KEY = 'kvx_lab_pause_scale';

export function pauseScale(): number {
  if (import.meta.env.VITE_CORVINA_TEST_SEAMS !== '1') return 1;
  try {
    const raw = globalThis.localStorage?.getItem(SCALE_KEY);
    const value = raw == null ? NaN : Number(raw);
    return Number.isFinite(value) && value >= 0 && value <= 1 ? value : 1;
  } catch {
    return 1;
  }
}
