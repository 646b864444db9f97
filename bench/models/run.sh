#!/bin/sh
# Prints the models subsystem's figures: on the fake host, a catalogue of 500 models / 20 providers
# parsed, judged and grouped (target ≤ 20 ms) and the model-preferences search per keystroke (target
# ≤ 16 ms); then the same search in the built panel in Chromium (panel.bench.page.ts).
# Run from anywhere.
set -e
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root/ui"
npx vitest run --config ../bench/models/vitest.config.mjs --silent=false "$@"
npx vitest run --config ../bench/models/page.vitest.config.mjs --silent=false "$@"
