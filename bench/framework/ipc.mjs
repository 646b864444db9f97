// IPC round trips from the page through the real program: 10,000 sequential and 10,000 concurrent.
// usage: CORVINA_BIN=build/test/host/corvina scripts/test-session node bench/framework/ipc.mjs
import { startApp } from '../../e2e/lib/app.mjs';

const app = await startApp();
try {
  const result = await app.executeAsync(`
    const done = arguments[0];
    let next = 1;
    const pending = new Map();
    document.addEventListener('corvina:ipc-message', (e) => {
      for (const reply of JSON.parse(e.detail)) {
        pending.get(reply.id)?.(reply);
        pending.delete(reply.id);
      }
    });
    const call = () => new Promise((resolve) => {
      const id = next++;
      pending.set(id, resolve);
      document.dispatchEvent(new CustomEvent('corvina:ipc', { detail: JSON.stringify({ kind: 'invoke', id, cmd: 'take_launch_deeplink', args: {} }) }));
    });
    (async () => {
      for (let i = 0; i < 200; i++) await call();  // warm-up
      let t = performance.now();
      for (let i = 0; i < 10000; i++) await call();
      const sequential = performance.now() - t;
      t = performance.now();
      await Promise.all(Array.from({ length: 10000 }, call));
      const concurrent = performance.now() - t;
      done({ sequential, concurrent });
    })();`);
  console.log(`10,000 sequential round trips: ${(result.sequential / 1000).toFixed(2)} s (target <= 2.5 s)`);
  console.log(`10,000 concurrent calls: ${(result.concurrent / 1000).toFixed(3)} s (target <= 0.2 s)`);
} finally {
  await app.close();
}
