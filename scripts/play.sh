#!/usr/bin/env bash
# Installs what is missing, builds Outpost and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target outpost
exec build/release/outpost "$@"
