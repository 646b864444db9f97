#!/bin/sh
# Prints the foundation's figures (see foundation.bench.ts). Run from anywhere.
cd "$(dirname "$0")/../../ui" && exec npx vitest run --config ../bench/foundation/vitest.config.mjs --silent=false "$@"
