#!/usr/bin/env bash
# Times fs_list_directory, fs_search_files and fs_search_content on a generated 50,000-file tree
# (about 200 MB, seven levels) beside grep. Usage: bench/files/run.sh [build-dir] [--tree DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/files}
shift || true
ninja -C "$build" corvina-cli >/dev/null
exec python3 bench/files/bench.py --cli "$build/host/corvina-cli" "$@"
