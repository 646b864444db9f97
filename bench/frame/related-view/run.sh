#!/bin/bash
# usage (from the repository's root): bench/frame/related-view/run.sh NAME RUNS openbox|none -- [related options]
# Each run is a fresh process under its own Xvfb and D-Bus session; the step gaps of every run and their
# medians are printed at the end. Set WEBKIT_DISABLE_DMABUF_RENDERER=1 to draw as the program does here.
set -e
here=$(dirname "$0")
bin=build/bench/related
logs=build/bench/related-logs
mkdir -p "$logs"
[ -x "$bin" ] || g++ -O2 -std=c++20 "$here/related.cpp" -o "$bin" $(pkg-config --cflags --libs webkit2gtk-4.1 gtk+-3.0)
name=$1; runs=$2; wm=$3; shift 3; [ "$1" = "--" ] && shift
for i in $(seq 1 "$runs"); do
  if [ "$wm" = openbox ]; then
    xvfb-run -a -s '-screen 0 1920x1080x24' dbus-run-session -- \
      bash -c 'openbox >/dev/null 2>&1 & ob=$!; sleep 0.5; "$0" "$@"; kill $ob' "$PWD/$bin" "$@" > "$logs/$name.$i.log" 2>/dev/null
  else
    xvfb-run -a -s '-screen 0 1920x1080x24' dbus-run-session -- "$PWD/$bin" "$@" > "$logs/$name.$i.log" 2>/dev/null
  fi
done
python3 "$here/summarize.py" "$logs/$name".*.log
