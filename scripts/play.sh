#!/usr/bin/env bash
# Installs what is missing, builds Outpost and runs it: in a window where a display exists,
# otherwise an offscreen run that writes a screenshot.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target outpost
if [ $# -gt 0 ]; then
  exec build/release/outpost "$@"
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/release/outpost
fi
shot="$PWD/outpost-screenshot.png"
echo "No display here: playing 6 seconds offscreen and saving the last frame to $shot"
build/release/outpost --offscreen --seconds 6 --screenshot "$shot" --screenshot-at 5.5 \
  --script assets/scripts/demo_walk.jsonl --print Canvas/Top/LevelText
