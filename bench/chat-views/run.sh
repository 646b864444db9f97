#!/bin/sh
# Prints the chat views' figures: the chat screen in Chromium on the fake host (views.bench.page.ts).
# KVX_BENCH_TOKENS / KVX_BENCH_RATE change the streamed answer (default 20000 tokens at 200 tokens/s).
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root/ui" && npx vitest run --config ../bench/chat-views/vitest.config.mjs --silent=false "$@"
