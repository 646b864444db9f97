#!/bin/sh
# Prints the foundation's figures: through the fake host (foundation.bench.ts), then, when the
# program has been built with the test seams (CORVINA_BIN, default build/test/host/corvina), the same
# statements through the real program (real-host.mjs). Run from anywhere.
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
db=$(mktemp -d)/kvx.db
trap 'rm -rf "$(dirname "$db")"' EXIT
(cd "$root/ui" && KVX_BENCH_DB_OUT="$db" npx vitest run --config ../bench/foundation/vitest.config.mjs --silent=false "$@")
bin=${CORVINA_BIN:-$root/build/test/host/corvina}
if [ -x "$bin" ]; then
  CORVINA_BIN="$bin" KVX_BENCH_DB="$db" "$root/scripts/test-session" node "$root/bench/foundation/real-host.mjs"
else
  echo "no program at $bin: skipping the run through the real program"
fi
