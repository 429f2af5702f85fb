#!/usr/bin/env bash
# The phone's processor: installs the arm64 cross build (scripts/setup.sh --arm64), builds the
# arm64 preset, runs the whole suite under qemu-user, then plays the same scripted runs on
# x86-64 and arm64 and compares them (scripts/cross_check.sh). Ends with one line counting
# the tests. JOBS (default: the machine's cores) is how many compilers and tests run at once.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --arm64
jobs=${JOBS:-$(nproc)}
log=$(mktemp)
trap 'rm -f "$log"' EXIT

echo "== arm64 build and tests (under qemu-user)"
cmake --preset arm64 >/dev/null
cmake --build --preset arm64 -j "$jobs"
status=0
ctest --preset arm64 -j "$jobs" | tee "$log" || status=$?

echo "== the same runs on x86-64 and arm64"
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs" --target outpost outpost_dump_compare
cross=0
scripts/cross_check.sh || { cross=1; status=1; }

line=$(grep -E '[0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)
total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"${line:-0 tests failed out of 0}")
bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"${line:-0 tests failed out of 0}")
echo "arm64: $((total - bad + 1 - cross)) passed, $((bad + cross)) failed"
exit $status
