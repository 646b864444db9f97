#!/bin/sh
# Prints the chat figures: the composer in Chromium on the fake host (composer.bench.page.ts), then, when
# the program has been built with the test seams (CORVINA_BIN, default build/test/host/corvina), the
# host's stream relay in the real program (real-host.mjs) and the real program's chat screen against the
# stand-in (real-program.mjs). KVX_BENCH_ONLY=program runs only the last.
# KVX_BENCH_TOKENS / KVX_BENCH_RATE change the long answer (default 20000 tokens at 200 tokens/s).
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
only=${KVX_BENCH_ONLY:-}
if [ -z "$only" ]; then
  (cd "$root/ui" && npx vitest run --config ../bench/chat/vitest.config.mjs --silent=false "$@")
fi
bin=${CORVINA_BIN:-$root/build/test/host/corvina}
if [ -x "$bin" ]; then
  [ -n "$only" ] || CORVINA_BIN="$bin" "$root/scripts/test-session" node "$root/bench/chat/real-host.mjs"
  CORVINA_BIN="$bin" "$root/scripts/test-session" node "$root/bench/chat/real-program.mjs"
else
  echo "no program at $bin: skipping the run through the real program"
fi
