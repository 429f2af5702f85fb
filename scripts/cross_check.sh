#!/usr/bin/env bash
# The same game on both processors: plays the same scripted runs with the x86-64 build
# (build/debug) and the arm64 build under qemu-user (build/arm64), and compares what each run
# left: the dump (objects, texts, saved progress) and the analytics records must be the same,
# positions and other fractional numbers may differ by TOLERANCE metres (default 0.001;
# docs/android.md, "The same game on both processors"). Prints the largest position
# difference of each run. Needs both builds; scripts/test-arm64.sh makes them.
#   scripts/cross_check.sh [RUN...]        runs: walk site battle
set -euo pipefail
cd "$(dirname "$0")/.."
tolerance=${TOLERANCE:-0.001}
sysroot=${OUTPOST_ARM64_SYSROOT:-/opt/outpost-arm64-sysroot}
native=build/debug arm=build/arm64
runs=("$@")
[ ${#runs[@]} -gt 0 ] || runs=(walk site battle)
for f in "$native/outpost" "$native/outpost_dump_compare" "$arm/outpost"; do
  [ -x "$f" ] || { echo "cross_check: $f is missing (build the debug and arm64 presets)" >&2; exit 2; }
done
qemu=$(command -v qemu-aarch64-static || command -v qemu-aarch64) ||
  { echo "cross_check: no qemu-aarch64 (scripts/setup.sh --arm64)" >&2; exit 2; }

# name: script (none: the game plays by itself) and length of the run
declare -A script=([walk]=assets/scripts/demo_walk.jsonl [site]=assets/scripts/build_first_site.jsonl [battle]=)
declare -A seconds=([walk]=21 [site]=20 [battle]=75)
# The battle starts from the progress of a player who built the mine and the barracks: the
# wave timer starts as the level loads, and after 30 s both armies march and fight.
battle_store() {
  XDG_DATA_HOME=$1/data "$native/outpost" --headless --seconds 0 --prefs "$1/prefs.sqlite" >/dev/null
  sqlite3 "$1/prefs.sqlite" "INSERT OR REPLACE INTO prefs VALUES ('BuildMine','int',1),
    ('currentResourceBuildMine','int',6), ('BuildBarracks','int',1),
    ('currentResourceBuildBarracks','int',10), ('CurrentBuild','int',2);"
  rm -rf "$1/data"
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for run in "${runs[@]}"; do
  [ -n "${seconds[$run]:-}" ] || { echo "cross_check: no run named $run" >&2; exit 2; }
  play=()
  [ -n "${script[$run]}" ] && play=(--script "${script[$run]}")
  for side in x86-64 arm64; do
    dir=$work/$run-$side
    mkdir -p "$dir"
    [ $run = battle ] && battle_store "$dir"
    mkdir -p "$dir/data"
    cmd=("$native/outpost")
    [ $side = arm64 ] && cmd=("$qemu" -L "$sysroot" "$arm/outpost")
    if ! XDG_DATA_HOME=$dir/data "${cmd[@]}" --headless --seconds "${seconds[$run]}" --seed 1 \
        --prefs "$dir/prefs.sqlite" "${play[@]}" --dump "$dir/dump.json" \
        >"$dir/out" 2>"$dir/err"; then
      echo "cross_check: the $run run failed on $side:"; cat "$dir/err"; status=1; continue 2
    fi
  done
  a=$work/$run-x86-64 b=$work/$run-arm64
  # A run that reported nothing has no analytics file: the same as an empty one.
  mkdir -p "$a/data/outpost" "$b/data/outpost"
  touch "$a/data/outpost/analytics.jsonl" "$b/data/outpost/analytics.jsonl"
  echo "== $run (${seconds[$run]} s): x86-64 against arm64"
  if ! "$native/outpost_dump_compare" --tolerance "$tolerance" "$a/dump.json" "$b/dump.json" \
      "$a/data/outpost/analytics.jsonl" "$b/data/outpost/analytics.jsonl"; then
    echo "cross_check: the $run run differs between the processors"
    status=1
  fi
done
exit $status
