// Runs the models page benchmark: the built panel in Debian's Chromium, against the fake host.
import { pageBenchConfig } from "../pageBench.vitest.mjs";

export default pageBenchConfig(import.meta.url);
