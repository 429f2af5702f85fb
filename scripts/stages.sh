# Sourced by the test scripts: `stage NAME COMMAND...` runs a command and notes how long it
# took; `stage_summary` prints the stages' times. Each stage also prints one line
# "stage: NAME: S s" as it ends, which .ci/run gathers over both test scripts.
OUTPOST_STAGES=()

stage() {
  local name=$1 start=$SECONDS status=0
  shift
  "$@" || status=$?
  local took=$((SECONDS - start))
  OUTPOST_STAGES+=("$(printf '%-28s %5d s' "$name" "$took")")
  echo "stage: $name: $took s"
  return $status
}

stage_summary() {
  echo "== time of each stage"
  printf '  %s\n' "${OUTPOST_STAGES[@]}"
}
