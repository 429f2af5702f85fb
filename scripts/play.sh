#!/usr/bin/env bash
# Installs what is missing, builds Outpost and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target outpost
if [ $# -eq 0 ]; then
  # No window shell yet: a short headless run that shows what the level text says.
  exec build/release/outpost --headless --seconds 3 --print Canvas/Top/LevelText
fi
exec build/release/outpost "$@"
