#!/bin/sh
# Prints the chat composer's figures (composer.bench.page.ts) in Chromium on the fake host.
# KVX_BENCH_TOKENS / KVX_BENCH_RATE change the long answer (default 20000 tokens at 200 tokens/s).
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root/ui" && npx vitest run --config ../bench/chat/vitest.config.mjs --silent=false "$@"
