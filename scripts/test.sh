#!/usr/bin/env bash
# Installs what is missing, builds Outpost and runs the whole test suite: the normal build,
# the same suite built by clang with libc++ (the phone's compiler and standard library), then
# under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer, then a short run of
# each fuzz target (scripts/fuzz.sh). Ends with one line counting the tests of all three
# builds. The phone's processor has a script of its own: scripts/test-arm64.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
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
cmake --build --preset debug -j "$jobs"
run_suite debug

echo "== clang with libc++ (the phone's compiler and library) build and tests"
cmake --preset clang >/dev/null
cmake --build --preset clang -j "$jobs"
run_suite clang

echo "== sanitizer build and tests"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
run_suite asan

echo "== fuzz smoke: every libFuzzer target for 15 s"
scripts/fuzz.sh 15

passed=0 failed=0
for f in "$logs"/*.log; do
  line=$(grep -E '[0-9]+ tests failed out of [0-9]+' "$f" | tail -n 1)
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
done
echo "tests: $passed passed, $failed failed"
