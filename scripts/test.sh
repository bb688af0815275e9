#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test:
#   1. the Linux build and its whole test suite (unit, widget, end to end, Windows
#      static checks and Wine runs);
#   2. the unit tests again under AddressSanitizer and UndefinedBehaviorSanitizer;
#   3. each libFuzzer target for a short, bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash scripts/setup.sh

echo "== build: linux"
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$jobs"

for preset in windows-x86 windows-x64; do
  if cmake --list-presets 2>/dev/null | grep -q "\"$preset\""; then
    echo "== build: $preset"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
  fi
done

echo "== tests: linux"
ctest --preset linux -j "$jobs" -LE wine
# The Wine runs drive a whole emulated desktop; one that stalls is run once more
# (the runner prints what the driver had written when it gives up).
echo "== tests: the Windows twin under Wine"
ctest --preset linux -j "$jobs" -L wine --repeat until-pass:2

echo "== unit tests: linux-asan"
cmake --preset linux-asan >/dev/null
cmake --build --preset linux-asan -j "$jobs"
ctest --preset linux-asan -j "$jobs" -L 'unit|widget|e2e'

echo "== fuzz (bounded)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target fuzz_reader fuzz_text
seconds=${VELMORA_FUZZ_SECONDS:-20}
for target in reader text; do
  corpus=$(mktemp -d)
  log=$(mktemp)
  cp fuzz/corpus/"$target"/* "$corpus"/
  status=0
  build/fuzz/fuzz/fuzz_"$target" -max_total_time="$seconds" -print_final_stats=1 \
    "$corpus" >"$log" 2>&1 || status=$?
  grep -E '^stat::number_of_executed_units' "$log" | sed "s/^/fuzz_$target: /" || true
  if [ "$status" -ne 0 ]; then tail -n 40 "$log"; echo "fuzz_$target failed"; exit 1; fi
  rm -rf "$corpus" "$log"
done
echo "== all tests done"
