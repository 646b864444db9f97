// IPC round trips from the page through the real program: 10,000 sequential and 10,000 concurrent.
// usage: CORVINA_BIN=build/test/host/corvina scripts/test-session node bench/framework/ipc.mjs
import { PAGE_BRIDGE, startApp } from '../../e2e/lib/app.mjs';

const app = await startApp();
try {
  const result = await app.executeAsync(`${PAGE_BRIDGE}
    const done = arguments[0];
    const call = () => invoke('take_launch_deeplink', {});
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
