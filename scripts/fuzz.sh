#!/usr/bin/env bash
# Runs each libFuzzer target for SECONDS (default 15) on its seeds, the inputs that once broke
# it and what earlier runs found. The targets are built by the clang preset (clang 14 with
# libc++, AddressSanitizer and UndefinedBehaviorSanitizer, the engine and the game instrumented
# for coverage), the same build that runs the suite under the sanitizers, so scripts/test.sh
# has them already; this script builds what is missing. Any crash, leak, sanitizer report or
# timeout fails the run; the input is left in build/clang/crashes/<target>/ (docs/saves.md says
# how to keep it).
#   scripts/fuzz.sh [SECONDS] [TARGET...]      targets: scene_loader script recording dump prefs_open nav_cache config font
# JOBS (default: the machine's cores) is how many compilers the build runs at once.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-15}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(scene_loader script recording dump prefs_open nav_cache config font)
build=build/clang

[ -f "$build/build.ninja" ] || cmake --preset clang >/dev/null
cmake --build --preset clang -j "${JOBS:-$(nproc)}" --target $(printf 'fuzz_%s ' "${targets[@]}")

status=0
for t in "${targets[@]}"; do
  corpus=$build/corpus/$t crashes=$build/crashes/$t
  mkdir -p "$corpus" "$crashes"
  echo "== fuzz $t for ${seconds}s"
  if ! "$build/tests/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$crashes/" "$corpus" \
      tests/fuzz/corpus/$t tests/fuzz/regressions/$t >"$build/fuzz-$t.log" 2>&1; then
    tail -n 40 "$build/fuzz-$t.log"
    echo "fuzz $t FAILED; input in $crashes/"
    status=1
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$build/fuzz-$t.log" | sed "s/^/  $t /" || true
done
exit $status
