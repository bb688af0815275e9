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
  echo "== build: $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done

echo "== tests: linux"
ctest --preset linux -j "$jobs" -LE wine
# The Wine runs drive a whole emulated desktop; one that stalls is run once more (the
# runner prints what the driver had written when it gives up). A run that passes only
# then is named, so that a flaky test is seen and not just waved through.
echo "== tests: the Windows twin under Wine"
if ! ctest --preset linux -j "$jobs" -L wine; then
  failed_log=build/linux/Testing/Temporary/LastTestsFailed.log
  [ -f "$failed_log" ] || { echo "the Wine runs did not run"; exit 1; }
  first=$(cut -d: -f2- "$failed_log")
  echo "== tests: the failed Wine runs once more"
  second_status=0
  ctest --preset linux -j "$jobs" --rerun-failed || second_status=$?
  still=""
  if [ "$second_status" -ne 0 ]; then still=$(cut -d: -f2- "$failed_log"); fi
  while IFS= read -r name; do
    if [ -n "$name" ] && ! grep -qxF -- "$name" <<<"$still"; then
      echo "passed at the second try: $name"
    fi
  done <<<"$first"
  if [ "$second_status" -ne 0 ]; then
    echo "Wine runs failed twice:"; sed 's/^/  /' <<<"$still"
    exit 1
  fi
fi

echo "== unit tests: linux-asan"
cmake --preset linux-asan >/dev/null
cmake --build --preset linux-asan -j "$jobs"
ctest --preset linux-asan -j "$jobs" -L 'unit|widget|e2e'

echo "== fuzz (bounded)"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target fuzz_reader fuzz_text
seconds=${VELMORA_FUZZ_SECONDS:-20}
# The working corpora and logs live in one temporary folder, gone on every exit.
fuzz_tmp=""
trap '[ -z "$fuzz_tmp" ] || rm -rf "$fuzz_tmp"' EXIT
fuzz_tmp=$(mktemp -d)
for target in reader text; do
  corpus="$fuzz_tmp/$target.corpus"
  log="$fuzz_tmp/$target.log"
  mkdir "$corpus"
  cp fuzz/corpus/"$target"/* "$corpus"/
  status=0
  build/fuzz/fuzz/fuzz_"$target" -max_total_time="$seconds" -print_final_stats=1 \
    "$corpus" >"$log" 2>&1 || status=$?
  grep -E '^stat::number_of_executed_units' "$log" | sed "s/^/fuzz_$target: /" || true
  if [ "$status" -ne 0 ]; then tail -n 40 "$log"; echo "fuzz_$target failed"; exit 1; fi
done
echo "== all tests done"
