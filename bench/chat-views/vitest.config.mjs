// Runs the chat views benchmark inside the web UI's tree: the chat screen's test page in Debian's Chromium.
import { pageBenchConfig } from '../pageBench.vitest.mjs';

export default pageBenchConfig(import.meta.url);
