#!/usr/bin/env bash
# Turns a recording (or a bug report's folder) into a video at phone size: the replay is
# drawn offscreen (540 x 960), every second frame is written as a PNG, and ffmpeg makes an
# H.264 clip of them at 30 frames a second.
#   scripts/replay-video.sh RECORDING OUT.mp4 [FROM_SECONDS]
# FROM_SECONDS: the clip starts there (the replay plays the time before undrawn, quickly).
# OUTPOST (default: build/release/outpost, else build/debug/outpost) is the game to replay
# with: the build that recorded it plays it exactly. ffmpeg is a Debian package: as root the
# script installs it, otherwise it says how.
set -euo pipefail
if [ $# -lt 2 ] || [ $# -gt 3 ]; then
  echo "usage: scripts/replay-video.sh RECORDING OUT.mp4 [FROM_SECONDS]" >&2
  exit 2
fi
recording=$1 out=$2 from=${3:-0}
root="$(cd "$(dirname "$0")/.." && pwd)"
if ! command -v ffmpeg >/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing ffmpeg"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends ffmpeg >/dev/null
  else
    echo "replay-video.sh needs ffmpeg; install it with:  sudo apt-get install -y ffmpeg" >&2
    exit 1
  fi
fi
game=${OUTPOST:-}
if [ -z "$game" ]; then
  for candidate in "$root/build/release/outpost" "$root/build/debug/outpost"; do
    if [ -x "$candidate" ]; then game=$candidate; break; fi
  done
fi
if [ -z "$game" ] || [ ! -x "$game" ]; then
  echo "replay-video.sh: no game to replay with: build it (cmake --build --preset release) or set OUTPOST" >&2
  exit 1
fi
frames=$(mktemp -d "${TMPDIR:-/tmp}/outpost-frames-XXXXXX")
trap 'rm -rf "$frames"' EXIT
# The replay's own exit code: 2 a recording that cannot be read, 5 a replay that parted from it.
"$game" --replay "$recording" --offscreen --frames-to "$frames" --frames-every 2 --frames-from "$from"
ffmpeg -loglevel error -y -framerate 30 -i "$frames/frame-%06d.png" \
  -vf "scale=540:960:flags=lanczos,format=yuv420p" -c:v libx264 -preset medium -crf 23 -movflags +faststart "$out"
echo "replay-video.sh: $(ls "$frames" | wc -l) frames in $out"
