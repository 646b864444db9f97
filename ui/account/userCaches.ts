// The caches that hold one user's answers. They are dropped whenever the user may change: at
// sign-in, at logout and when the identity service refuses a renewal. The owners (allowed models,
// billing settings) are registered by start-up, since they themselves ask this subsystem for tokens.
const drops: (() => void)[] = [];

export function registerPerUserCache(...drop: (() => void)[]): void {
  for (const d of drop) if (!drops.includes(d)) drops.push(d);
}

export function clearPerUserCaches(): void {
  for (const drop of drops) {
    try {
      drop();
    } catch (error) {
      console.warn('[auth] clearing a per-user cache failed:', error);
    }
  }
}
