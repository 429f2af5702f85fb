#!/usr/bin/env bash
# Builds the libFuzzer targets (clang 14, AddressSanitizer, UndefinedBehaviorSanitizer) in
# build/fuzz and runs each for SECONDS (default 15) on its seeds, the inputs that once broke
# it and what earlier runs found. Any crash, leak, sanitizer report or timeout fails the run;
# the input is left in build/fuzz/crashes/<target>/ (docs/saves.md says how to keep it).
#   scripts/fuzz.sh [SECONDS] [TARGET...]      targets: scene_loader script recording dump prefs_open nav_cache config
# JOBS (default 6) is how many compilers the build runs at once.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-15}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(scene_loader script recording dump prefs_open nav_cache config)

CC=clang-14 CXX=clang++-14 cmake -S . -B build/fuzz -G Ninja -DOUTPOST_FUZZ=ON -DOUTPOST_TESTS=OFF \
  -DOUTPOST_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/fuzz -j "${JOBS:-6}" --target $(printf 'fuzz_%s ' "${targets[@]}")

status=0
for t in "${targets[@]}"; do
  corpus=build/fuzz/corpus/$t crashes=build/fuzz/crashes/$t
  mkdir -p "$corpus" "$crashes"
  echo "== fuzz $t for ${seconds}s"
  if ! build/fuzz/tests/fuzz/fuzz_$t -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$crashes/" "$corpus" tests/fuzz/corpus/$t \
      tests/fuzz/regressions/$t >"build/fuzz/$t.log" 2>&1; then
    tail -n 40 "build/fuzz/$t.log"
    echo "fuzz $t FAILED; input in $crashes/"
    status=1
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "build/fuzz/$t.log" | sed "s/^/  $t /" || true
done
exit $status
