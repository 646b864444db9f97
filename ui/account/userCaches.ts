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

// The stores of other subsystems that hold the signed-in user's data: loaded again after a sign-in (the
// user's documents, then the model preferences) and emptied at logout, in this order. Start-up hands
// them over, since their owners ask this subsystem for tokens; until then there are none.
export interface UserStores {
  reload(): Promise<unknown>;
  reloadPreferences(): Promise<unknown>;
  resetsForLogout: (() => void)[];
}

let userStores: UserStores = { reload: async () => {}, reloadPreferences: async () => {}, resetsForLogout: [] };

export function installUserStores(stores: UserStores): void {
  userStores = stores;
}

export function getUserStores(): UserStores {
  return userStores;
}
