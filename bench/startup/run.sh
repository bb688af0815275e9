#!/usr/bin/env bash
# Start-up to first paint and peak memory of Velmora against an empty Qt window started
# the same way, side by side on one private Xvfb display; then the in-process click;
# then, with a window manager (openbox) on the display, where Velmora asks it for its
# frame before showing: start-up again, and the request on its own.
# Usage: bench/startup/run.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: run.sh BUILD_DIR}
probes=$build/bench/startup
exec {fd}<> <(:)
Xvfb -displayfd "$fd" -screen 0 1024x768x24 -nolisten tcp 2>/dev/null &
xvfb=$!
wm=
trap 'kill $xvfb ${wm}' EXIT
read -r -u "$fd" display
export DISPLAY=:$display QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$(mktemp -d)

hyperfine -N --warmup 5 --runs 40 \
  -n empty "$probes/startup_probe_empty" \
  -n velmora "$probes/startup_probe_velmora"

rss() {  # median peak RSS in kB over 11 runs
  for _ in $(seq 11); do
    /usr/bin/time -f %M "$1" 2>&1 >/dev/null | tail -1
  done | sort -n | sed -n 6p
}
e=$(rss "$probes/startup_probe_empty")
v=$(rss "$probes/startup_probe_velmora")
echo "peak RSS: empty ${e} kB, velmora ${v} kB, difference $((v - e)) kB"

"$probes/click_bench" --benchmark_min_time=2

openbox >/dev/null 2>&1 &
wm=$!
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do sleep 0.05; done
echo "with a window manager (openbox):"
hyperfine -N --warmup 5 --runs 40 \
  -n empty "$probes/startup_probe_empty" \
  -n velmora "$probes/startup_probe_velmora"
"$probes/frame_bench" --benchmark_min_time=2
