#!/usr/bin/env bash
# Counts a sharded suite's tests: prints "PASSED FAILED".
#   scripts/count_gtest_results.sh RESULTS_DIR CTEST_LOG
# RESULTS_DIR holds the XML that each GoogleTest shard wrote (build/<preset>/test-results/);
# CTEST_LOG is what ctest printed. A test of ctest's that is not a shard counts as one test; a
# shard that failed without writing its results counts as one failed test, so a crash is never
# lost from the count.
set -euo pipefail
results=$1 log=$2
passed=0 failed=0
for xml in "$results"/*.xml; do
  [ -e "$xml" ] || continue
  # <testsuites tests="N" failures="F" disabled="D" errors="E" ...>
  head=$(grep -m1 -o '<testsuites [^>]*>' "$xml")
  n=$(sed -nE 's/.* tests="([0-9]+)".*/\1/p' <<<"$head")
  f=$(sed -nE 's/.* failures="([0-9]+)".*/\1/p' <<<"$head")
  d=$(sed -nE 's/.* disabled="([0-9]+)".*/\1/p' <<<"$head")
  e=$(sed -nE 's/.* errors="([0-9]+)".*/\1/p' <<<"$head")
  passed=$((passed + n - ${d:-0} - f - ${e:-0}))
  failed=$((failed + f + ${e:-0}))
done
# ctest's lines: "  1/10 Test  #3: NAME ......   Passed    1.23 sec" (or ***Failed, ***Timeout, ...)
while read -r name verdict; do
  if [[ $name == *.shard* ]]; then
    shard=${name##*.}
    if [ "$verdict" != Passed ] && [ ! -s "$results/$shard.xml" ]; then failed=$((failed + 1)); fi
  elif [ "$verdict" = Passed ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
  fi
done < <(sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) \.*[ *]*([A-Za-z]+).*/\1 \2/p' "$log")
echo "$passed $failed"
