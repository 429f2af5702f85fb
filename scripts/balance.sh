#!/usr/bin/env bash
# The balance report: the autopilot plays from a fresh store on many seeds, and the level lines,
# analytics, memory logs and stores of those runs become one page of tables and plots that a
# designer reads (docs/balance.md). The same page from real players' analytics files, and two
# reports drawn on the same axes.
#
#   scripts/balance.sh [--seeds N] [--levels L] [--first-seed S] [--jobs J] [--scene PATH]
#                      [--out DIR] [--game PATH] [--label TEXT]
#   scripts/balance.sh --runs DIR [--out DIR] [--label TEXT]       the report of runs made before
#   scripts/balance.sh --from analytics.jsonl... [--out DIR] [--label TEXT]
#   scripts/balance.sh --compare BEFORE AFTER [--out DIR]
#
# The plots are drawn by Debian's matplotlib (python3-matplotlib, scripts/setup.sh installs it),
# so the report runs on Debian's own Python, not on whichever python3 comes first on PATH.
set -euo pipefail
python=${OUTPOST_PYTHON:-/usr/bin/python3}
if ! "$python" -c 'import matplotlib' 2>/dev/null; then
  echo "balance.sh: $python has no matplotlib; scripts/setup.sh installs python3-matplotlib" >&2
  exit 2
fi
exec "$python" "$(dirname "$0")/balance.py" "$@"
