// Runs the foundation benchmark inside the web UI's tree (its modules and packages) on the fake host.
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));

export default {
  root: fileURLToPath(new URL('../../ui', import.meta.url)),
  server: { fs: { allow: [here, fileURLToPath(new URL('../../ui', import.meta.url))] } },
  test: {
    globals: true,
    environment: 'jsdom',
    dir: here,
    include: ['**/*.bench.ts'],
    testTimeout: 600_000,
    hookTimeout: 600_000,
  },
};
