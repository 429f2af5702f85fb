#!/usr/bin/env bash
# The soak: a long headless run on the asan build with memory sampled every simulated minute
# (--memory-log), then three checks:
#   1. the game exited 0;
#   2. AddressSanitizer, LeakSanitizer and UBSan reported nothing (the leak scan runs at exit);
#   3. memory stayed flat: the median resident memory of the last quarter of the samples is
#      no more than 5 % plus 4 MiB above the median of the second quarter. The first quarter is
#      left out: it holds the start-up (navigation mesh, templates, fonts, the first of every
#      unit kind) and the sanitizer's quarantine filling up, which is kept small here
#      (quarantine_size_mb=16) so that it is full well inside the first quarter.
# With the autopilot in the build (src/autopilot/) the run is `--autopilot --levels LEVELS`
# from a fresh store. Without it, the game plays itself as far as it can: a store in which the
# mine and every barracks are built and bought to capacity, so the wave timer runs from the
# load and the armies fight wave after wave, for SECONDS simulated seconds.
#
#   scripts/soak.sh [--levels N] [--seconds S] [--keep DIR]
#     --levels N    levels the autopilot plays (default 20)
#     --seconds S   length of the run without the autopilot (default 1800)
#     --keep DIR    leave the store, the memory log and the game's stderr in DIR
# Not part of the test suite: it takes tens of minutes.
set -euo pipefail
cd "$(dirname "$0")/.."

levels=20 seconds=1800 keep=
while [ $# -gt 0 ]; do
  case $1 in
    --levels) levels=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --keep) keep=$2; shift 2 ;;
    *) echo "soak.sh: unknown option $1 (--levels N, --seconds S, --keep DIR)" >&2; exit 2 ;;
  esac
done

cmake --preset asan >/dev/null
cmake --build --preset asan -j 3 --target outpost >/dev/null
game=build/asan/outpost

if [ -n "$keep" ]; then
  mkdir -p "$keep"
  dir=$(cd "$keep" && pwd)
else
  dir=$(mktemp -d /tmp/outpost-soak-XXXXXX)
  trap 'rm -rf "$dir"' EXIT
fi
rm -f "$dir/prefs.sqlite" "$dir/prefs.sqlite-wal" "$dir/prefs.sqlite-shm" "$dir/memory.jsonl" "$dir/stderr"
export XDG_DATA_HOME=$dir/data
export ASAN_OPTIONS=detect_leaks=1:quarantine_size_mb=16:halt_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

if [ -d src/autopilot ]; then
  run=(--autopilot --levels "$levels")
  echo "soak: the autopilot plays $levels levels from a fresh store"
else
  # The store of a player who answered the first start (privacy policy, first skin), built
  # everything a first level offers and bought every place: the game made it (one run of no
  # frame writes its defaults), these are its own keys.
  "$game" --headless --seconds 0 --prefs "$dir/prefs.sqlite" >/dev/null 2>&1
  sqlite3 "$dir/prefs.sqlite" "INSERT OR REPLACE INTO prefs VALUES
    ('PrivacyPolicy','int',1), ('ConfirmSkin','int',1), ('UnlockedSkin0','int',1),
    ('BuildMine','int',1), ('currentResourceBuildMine','int',6), ('BuildBarracks','int',1),
    ('currentResourceBuildBarracks','int',10), ('CurrentBuild','int',2),
    ('CapacitySoldier','int',8), ('CapacitySoldierAD','int',3), ('Money','int',5000);"
  run=(--seconds "$seconds")
  echo "soak: no autopilot in this build; the game plays its waves by itself for $seconds simulated seconds"
fi

start=$(date +%s)
set +e
# With the watchdog of the game's invariants on: a broken one is told on stderr and exits 6.
"$game" --headless --watchdog "${run[@]}" --prefs "$dir/prefs.sqlite" --memory-log "$dir/memory.jsonl" \
  >"$dir/stdout" 2>"$dir/stderr"
code=$?
set -e
echo "soak: $(($(date +%s) - start)) s of wall time, exit code $code"

failed=0
if [ $code -ne 0 ]; then
  echo "soak: FAIL the game exited with code $code"; failed=1
  grep '^watchdog:' "$dir/stderr" | head -20 || true
fi
if grep -qE 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|SUMMARY: (Address|Leak|UndefinedBehavior)Sanitizer' "$dir/stderr"; then
  echo "soak: FAIL the sanitizers reported:"; grep -E 'ERROR:|SUMMARY:|runtime error:' "$dir/stderr" | head -20; failed=1
fi

# Memory over time, and the flatness rule.
awk -v failed=$failed '
  match($0, /"rssKiB":[0-9]+/) { rss[n] = substr($0, RSTART + 9, RLENGTH - 9) + 0;
    peak = $0; sub(/.*"peakKiB":/, "", peak); sub(/[,}].*/, "", peak); peaks[n] = peak + 0;
    t = $0; sub(/.*"t":/, "", t); sub(/[,}].*/, "", t);
    label = ""; if (match($0, /"label":"[^"]*"/)) label = substr($0, RSTART + 9, RLENGTH - 10);
    printf "  %6.0f s  %7.1f MiB  (peak %7.1f MiB)  %s\n", t, rss[n] / 1024, peaks[n] / 1024, label; n++ }
  function median(from, to,   i, j, k, v, tmp) {
    k = 0; for (i = from; i < to; i++) v[k++] = rss[i];
    for (i = 1; i < k; i++) { tmp = v[i]; for (j = i - 1; j >= 0 && v[j] > tmp; j--) v[j + 1] = v[j]; v[j + 1] = tmp }
    return k % 2 ? v[int(k / 2)] : (v[k / 2 - 1] + v[k / 2]) / 2 }
  END {
    if (n < 8) { printf "soak: FAIL %d memory samples; the rule needs at least 8 (8 simulated minutes)\n", n; exit 1 }
    q = int(n / 4); second = median(q, 2 * q); last = median(n - q, n);
    limit = second * 1.05 + 4096;
    printf "soak: median resident memory %.1f MiB in the second quarter, %.1f MiB in the last (limit %.1f MiB)\n",
      second / 1024, last / 1024, limit / 1024;
    if (last > limit) { print "soak: FAIL memory grew"; exit 1 }
    exit failed }' "$dir/memory.jsonl" || failed=1

if [ $failed -eq 0 ]; then
  echo "soak: PASS"
else
  echo "soak: FAIL; the end of the game's stderr:"; tail -n 20 "$dir/stderr"
fi
exit $failed
