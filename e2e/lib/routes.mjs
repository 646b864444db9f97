// Opens a route of the signed-in frame and waits until it shows what the caller names.
import { openAfterWelcome, until } from './app.mjs';

// Opens `path` once `ready` (a selector) shows there. A page can still read the welcome flag from
// before it was set and go to the welcome screen after its address already read `path`; then the step
// is repeated.
export async function showRoute(app, path, ready, { timeoutMs = 45_000 } = {}) {
  for (let attempt = 0; attempt < 4; attempt++) {
    await openAfterWelcome(app, path);
    const arrived = await until(
      async () => {
        const where = new URL(await app.url().catch(() => 'corvina://localhost/')).pathname;
        if (where !== path) return where === '/welcome' || where === '/onboarding' ? 'elsewhere' : false;
        return (await app.execute('return !!document.querySelector(arguments[0])', [ready]).catch(() => false))
          ? 'here'
          : false;
      },
      `${path} to show ${ready}`,
      timeoutMs,
    );
    if (arrived === 'here') return;
  }
  throw new Error(`could not open ${path}`);
}
