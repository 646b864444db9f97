// Runs the chat benchmark inside the web UI's tree: the composer's test page in Debian's Chromium.
import { pageBenchConfig } from '../pageBench.vitest.mjs';

export default pageBenchConfig(import.meta.url);
