#!/usr/bin/env bash
# Installs what is missing, builds Outpost and runs the whole test suite: the normal build,
# then the same suite under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer,
# then a short run of each fuzz target (scripts/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)

echo "== debug build and tests"
cmake --preset debug >/dev/null
cmake --build --preset debug -j "$jobs"
ctest --preset debug -j "$jobs"

echo "== sanitizer build and tests"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

echo "== fuzz smoke: every libFuzzer target for 15 s"
scripts/fuzz.sh 15
