#!/usr/bin/env bash
# The phone's processor: installs the arm64 cross build (scripts/setup.sh --arm64), builds the
# arm64 preset, runs the whole suite under qemu-user (as a few GoogleTest shards, so the
# emulator starts a few times rather than once a test), then plays the same scripted runs on
# x86-64 and arm64 and compares them (scripts/cross_check.sh). Prints the time of each stage and
# ends with one line counting the tests. JOBS (default: the machine's cores) is how many
# compilers and tests run at once.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stages.sh
# The compiler cache (when installed) serves a clone in any folder: paths are taken relative to
# the clone, and the folder itself is left out of what the cache compares.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
stage "arm64 set-up" scripts/setup.sh --arm64
jobs=${JOBS:-$(nproc)}

echo "== arm64 build and tests (under qemu-user)"
cmake --preset arm64 >/dev/null
stage "arm64 build" cmake --build --preset arm64 -j "$jobs"
results=build/arm64/test-results
rm -rf "$results"
status=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT
run_suite() {
  local status=0
  ctest --preset arm64 -j "$jobs" | tee "$log" || status=$?
  return $status
}
stage "arm64 suite" run_suite || status=$?

echo "== the same runs on x86-64 and arm64"
# The x86-64 side is the debug build that scripts/test.sh made; configured here only if missing.
[ -f build/debug/build.ninja ] || cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs" --target outpost outpost_dump_compare
cross=0
stage "cross-processor runs" scripts/cross_check.sh || { cross=1; status=1; }

stage_summary
# The shards' own results: every test that ran, and every one that failed. A shard that died
# before writing its results counts as one failed test more.
read -r passed bad < <(scripts/count_gtest_results.sh "$results" "$log")
echo "arm64: $((passed + 1 - cross)) passed, $((bad + cross)) failed"
exit $status
