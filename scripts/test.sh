#!/usr/bin/env bash
# Installs what is missing, builds Outpost and runs the whole test suite twice: the normal
# debug build (GCC with libstdc++), then the clang preset: clang 14 with libc++ (the phone's
# compiler and standard library) under AddressSanitizer, UndefinedBehaviorSanitizer and
# LeakSanitizer, whose build also has the fuzz targets; then a short run of each fuzz target
# (scripts/fuzz.sh). Prints the time of each stage and ends with one line counting the tests
# of both suites. The phone's processor has a script of its own: scripts/test-arm64.sh.
# JOBS (default: the machine's cores) is how many compilers and tests run at once.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/stages.sh
# The compiler cache (when installed) serves a clone in any folder: paths are taken relative to
# the clone, and the folder itself is left out of what the cache compares.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
stage "set-up" scripts/setup.sh
jobs=${JOBS:-$(nproc)}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# Runs one ctest preset, keeping its summary line for the closing count.
run_suite() {
  local preset=$1 status=0
  ctest --preset "$preset" -j "$jobs" | tee "$logs/$preset.log" || status=$?
  return $status
}

echo "== debug build and tests"
cmake --preset debug >/dev/null
stage "debug build" cmake --build --preset debug -j "$jobs"
stage "debug suite" run_suite debug

echo "== clang with libc++ (the phone's compiler and library) under the sanitizers: build and tests"
cmake --preset clang >/dev/null
stage "clang+sanitizers build" cmake --build --preset clang -j "$jobs"
stage "clang+sanitizers suite" run_suite clang

echo "== fuzz smoke: every libFuzzer target for 15 s"
stage "fuzz smoke" scripts/fuzz.sh 15

stage_summary
passed=0 failed=0
for f in "$logs"/*.log; do
  line=$(grep -E '[0-9]+ tests failed out of [0-9]+' "$f" | tail -n 1)
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
done
echo "tests: $passed passed, $failed failed"
