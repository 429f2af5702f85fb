#!/usr/bin/env bash
# The chaos player's sweep: for each seed, the game played headless by the autopilot's chaos
# mode with the watchdog on, for MINUTES simulated minutes, quitting and starting the process
# again whenever the chaos player quits (docs/chaos.md). A seed whose run breaks an invariant
# (exit 6) or fails otherwise leaves a bundle in OUT/seed-N: the store it started from, the dt,
# each process's seed and length, and the input script of each process, which
# `scripts/chaos.sh --replay OUT/seed-N` plays again with the ordinary --script runs.
#
#   scripts/chaos.sh [--seeds A-B] [--minutes M] [--dt DT] [--jobs J] [--build DIR] [--out DIR]
#   scripts/chaos.sh --replay BUNDLE [--build DIR]
#     --seeds A-B   the seeds swept (default 1-8); odd seeds start from a fresh store, even ones
#                   from a base with the mine and the first barracks built
#     --minutes M   simulated minutes per seed (default 2)
#     --dt DT       the frame time (default 0.05)
#     --jobs J      seeds played at once (default 4)
#     --build DIR   the build whose outpost plays (default build/debug)
#     --out DIR     where the bundles of failed seeds go (default a new folder under /tmp)
# Exit 0 when every seed ran clean, 1 when one did not, 2 on bad options.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

seeds=1-8 minutes=2 dt=0.05 jobs=4 build=$here/build/debug out= replay= one=
while [ $# -gt 0 ]; do
  case $1 in
    --seeds) seeds=$2; shift 2 ;;
    --minutes) minutes=$2; shift 2 ;;
    --dt) dt=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --out) mkdir -p "$2"; out=$(cd "$2" && pwd); shift 2 ;;
    --replay) replay=$2; shift 2 ;;
    --one) one=$2; shift 2 ;;  # one seed (the sweep's own workers)
    *) echo "chaos.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
game=$build/outpost
[ -x "$game" ] || { echo "chaos.sh: $game is missing (build it first)" >&2; exit 2; }
# A cross build's program runs under its emulator (OUTPOST_EMULATOR: its words, space-separated).
read -r -a emulator <<<"${OUTPOST_EMULATOR:-}"
run_game() { "${emulator[@]}" "$game" "$@"; }

# A store with the mine and the first barracks built: the wave timer runs from the load.
base_store() {
  XDG_DATA_HOME=$2 run_game --headless --seconds 0 --prefs "$1" >/dev/null 2>&1
  sqlite3 "$1" "INSERT OR REPLACE INTO prefs VALUES ('PrivacyPolicy','int',1),
    ('BuildMine','int',1), ('currentResourceBuildMine','int',6), ('BuildBarracks','int',1),
    ('currentResourceBuildBarracks','int',10), ('CurrentBuild','int',2), ('Money','int',150);"
}

# Plays the bundle's processes one after another on a copy of its store. Prints each process's
# watchdog lines; the exit code is the first one that was not 0.
replay_bundle() {
  local bundle=$1 work status=0
  work=$(mktemp -d)
  [ -f "$bundle/store.sqlite" ] && cp "$bundle/store.sqlite" "$work/prefs.sqlite"
  local dt_b i=0
  dt_b=$(cat "$bundle/dt")
  while read -r seed seconds; do
    local code=0
    XDG_DATA_HOME=$work/data run_game --headless --watchdog --seed "$seed" --dt "$dt_b" --seconds "$seconds" \
      --prefs "$work/prefs.sqlite" --script "$bundle/process-$i.jsonl" >/dev/null 2>"$work/stderr" || code=$?
    grep -E '^watchdog:|^outpost:' "$work/stderr" | sed "s/^/process $i: /" || true
    if [ $code -ne 0 ]; then status=$code; break; fi
    i=$((i + 1))
  done <"$bundle/processes"
  rm -rf "$work"
  return $status
}

if [ -n "$replay" ]; then
  replay_bundle "$replay" && echo "chaos.sh: the replay ran clean" || {
    code=$?; echo "chaos.sh: the replay exited $code"; exit $code; }
  exit 0
fi

# One seed: processes until the minutes are played; its bundle stays only when it failed.
run_one() {
  local seed=$1 bundle=$out/seed-$1 work
  work=$(mktemp -d)
  rm -rf "$bundle"; mkdir -p "$bundle"
  echo "$dt" >"$bundle/dt"
  if [ $((seed % 2)) -eq 0 ]; then
    base_store "$work/prefs.sqlite" "$work/data"
    cp "$work/prefs.sqlite" "$bundle/store.sqlite"
  fi
  : >"$bundle/processes"
  local remaining i=0 code=0 played=0
  remaining=$(awk -v m="$minutes" 'BEGIN { print m * 60 }')
  while awk -v r="$remaining" 'BEGIN { exit !(r > 0.001) }'; do
    local process_seed=$((seed * 1000 + i))
    echo "$process_seed $remaining" >>"$bundle/processes"
    code=0
    XDG_DATA_HOME=$work/data run_game --headless --autopilot --chaos --watchdog --seed "$process_seed" --dt "$dt" \
      --seconds "$remaining" --prefs "$work/prefs.sqlite" --record-script "$bundle/process-$i.jsonl" \
      >"$work/stdout" 2>"$bundle/process-$i.err" || code=$?
    [ $code -eq 0 ] || break
    # The chaos player quit: the next process starts from the store this one left.
    local quit
    quit=$(sed -n 's/^chaos: quit at \([0-9.]*\) s$/\1/p' "$work/stdout" | tail -1)
    if [ -z "$quit" ]; then
      played=$(awk -v p="$played" -v r="$remaining" 'BEGIN { print p + r }')
      remaining=0
    else
      played=$(awk -v p="$played" -v q="$quit" -v d="$dt" 'BEGIN { print p + q + d }')
      remaining=$(awk -v r="$remaining" -v q="$quit" -v d="$dt" 'BEGIN { print r - q - d }')
    fi
    i=$((i + 1))
  done
  rm -rf "$work"
  if [ $code -eq 0 ]; then
    rm -rf "$bundle"
    echo "seed $seed: clean, $played s in $i process(es)"
  else
    echo "seed $seed: FAILED (exit $code in process $i), bundle $bundle"
    grep -hE '^watchdog:|^outpost:' "$bundle/process-$i.err" | sed "s/^/seed $seed:   /" | head -20
  fi
  return $code
}

[ -n "$out" ] || out=$(mktemp -d /tmp/outpost-chaos.XXXXXX)
if [ -n "$one" ]; then
  run_one "$one"
  exit $?
fi

first=${seeds%-*} last=${seeds#*-}
echo "chaos.sh: seeds $first-$last, $minutes simulated minutes each at dt $dt, $jobs at once; bundles in $out"
set +e
seq "$first" "$last" | xargs -P "$jobs" -I{} "$0" --one {} --minutes "$minutes" --dt "$dt" --build "$build" --out "$out" \
  | tee "$out/sweep.log"
set -e
# A seed is clean only when it said so: one that never ran (its game missing, say) is no pass.
clean=$(grep -c ': clean, ' "$out/sweep.log" || true)
total=$((last - first + 1))
failed=$((total - clean))
echo "chaos.sh: $clean of $total seeds clean"
if [ "$failed" -gt 0 ]; then
  echo "chaos.sh: broken invariants (count, kind):"
  grep -h '^watchdog:' "$out"/seed-*/process-*.err 2>/dev/null | sed 's/^watchdog: \([a-z]*\) at .*: /\1: /' |
    sed 's/[0-9][0-9.]*/N/g' | sort | uniq -c | sort -rn
  exit 1
fi
