#!/usr/bin/env bash
# Copies of the game starting together on one new store, run again and again: the first-start
# tests (3, 5 and 8 copies at once, a copy started as the first makes the store or commits its
# first frame, a store left half-made by a killed copy) RUNS times in a row, each run a fresh
# test process. By default on the arm64 build under qemu-user, where a slow machine makes the
# copies meet at every moment; PRESET=debug runs them on this machine's own build.
#
#   scripts/first_start_loop.sh [RUNS]        # 200 by default
#   PRESET=debug scripts/first_start_loop.sh 50
#   FILTER='BusyStoreFirstStart.*' scripts/first_start_loop.sh 20
#
# Build first (cmake --build --preset arm64). Ends with one line: "N passed, M failed"; the
# output of every failed run is kept in build/<preset>/first-start-failures/.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-200}
preset=${PRESET:-arm64}
filter=${FILTER:-Copies/BusyStoreFirstStartTogether.*:BusyStoreFirstStart.*}
build=build/$preset
binary=$build/outpost_tests
if [ ! -x "$binary" ]; then
  echo "no $binary: build the $preset preset first" >&2
  exit 2
fi
run=("$binary")
if [ "$preset" = arm64 ]; then
  qemu=$(sed -n 's/^OUTPOST_QEMU_AARCH64:FILEPATH=//p' "$build/CMakeCache.txt")
  sysroot=$(sed -n 's/^OUTPOST_ARM64_SYSROOT:PATH=//p' "$build/CMakeCache.txt")
  run=("$qemu" -L "${sysroot:-/opt/outpost-arm64-sysroot}" "$binary")
fi
failures=$build/first-start-failures
rm -rf "$failures"
mkdir -p "$failures"
export XDG_DATA_HOME=$PWD/$build/test-user-data
passed=0
failed=0
start=$(date +%s)
for ((i = 1; i <= runs; i++)); do
  out=$(mktemp)
  if "${run[@]}" --gtest_filter="$filter" >"$out" 2>&1 && grep -q '^\[  PASSED  \]' "$out" &&
     ! grep -q '^\[  FAILED  \]' "$out"; then
    passed=$((passed + 1))
    rm -f "$out"
  else
    failed=$((failed + 1))
    mv "$out" "$failures/run-$i.txt"
    echo "run $i failed: $failures/run-$i.txt"
  fi
  if ((i % 10 == 0)); then echo "after $i runs: $passed passed, $failed failed ($(($(date +%s) - start)) s)"; fi
done
echo "first start ($preset, $runs runs of '$filter'):"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
